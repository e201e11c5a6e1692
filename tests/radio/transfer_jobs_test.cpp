// The product-list jobs the transfer engine runs between transfers.
#include <gtest/gtest.h>

#include "transfer_fixture.h"

namespace zk::test {
namespace {

// Each helper runs one local product-list job to its end and reports success.
class TransferJobsTest : public TransferFixture {
 protected:
  bool Append(const ProductRecord& record) {
    std::array<std::uint8_t, ProductRecord::kSize> bytes{};
    // The record goes to the engine as its ProductRecord::kSize-byte form.
    record.ToBytes(bytes);
    return Start([&](TransferEngine& t) { return t.TransferStartProductAppend(bytes); }) &&
           RunOperation() && !Failed();
  }
  bool Remove(std::uint32_t address) {
    return Start([&](TransferEngine& t) { return t.TransferStartProductRemove(address); }) &&
           RunOperation() && !Failed();
  }
  // Locomotive record named from the decimal address, e.g. 0x101 gives "Loco 257".
  static ProductRecord Locomotive(std::uint32_t address) {
    ProductRecord r;
    r.Address = address;
    r.Kind = PRODUCT_LOCOMOTIVE;
    CopyText(r.Model, "VD-3S");
    CopyText(r.Name, ("Loco " + std::to_string(address)).c_str());
    return r;
  }
};

TEST_F(TransferJobsTest, AppendAndRemoveRewriteTheListAndEndInNormalMode) {
  Controller& c = StartWorld();
  ASSERT_TRUE(Append(Locomotive(0x101)));
  ASSERT_TRUE(Append(Locomotive(0x102)));
  EXPECT_EQ(c.Products.ProductListCount(), 2);
  // The step-done flag stays set after a completed job.
  EXPECT_NE(T().TransferFlags & TRANSFER_STEP_DONE, 0);

  ASSERT_TRUE(Remove(0x101));
  EXPECT_EQ(c.Products.ProductListCount(), 1);
  EXPECT_FALSE(c.Products.ProductListContains(0x101));
  EXPECT_TRUE(c.Products.ProductListContains(0x102));
  EXPECT_EQ(c.SystemMode, kModeNormal);
  EXPECT_EQ(T().TransferProgress, 100);
}

TEST_F(TransferJobsTest, AnAddressListedTwiceIsRemovedWhole) {
  Controller& c = StartWorld();
  // The same DCC record appended twice leaves two entries with address 3; one Remove drops both.
  ASSERT_TRUE(Append(DccLocomotiveRecord(3)));
  ASSERT_TRUE(Append(DccLocomotiveRecord(3)));
  ASSERT_TRUE(Append(Locomotive(0x101)));
  ASSERT_TRUE(Remove(3));
  EXPECT_EQ(c.Products.ProductListCount(), 1);
  EXPECT_FALSE(c.Products.ProductListContains(3));
  EXPECT_EQ(c.SystemMode, kModeNormal);

  // An address that is not there changes nothing and still ends.
  ASSERT_TRUE(Remove(0x999));
  EXPECT_EQ(c.Products.ProductListCount(), 1);
}

TEST_F(TransferJobsTest, RemovingEverythingRightAfterARewriteEndsAtFullProgress) {
  Controller& c = StartWorld();
  ASSERT_TRUE(Append(Locomotive(0x101)));
  // The list is emptied directly, and the engine is then told to follow the file system.
  ASSERT_TRUE(c.Products.ProductListRemoveAll());
  ASSERT_EQ(T().TransferEnterFileMode(), 1);
  T().TransferFollowFileSystem();
  ASSERT_TRUE(RunOperation());
  EXPECT_EQ(T().TransferProgress, 100);
  EXPECT_EQ(T().TransferFlags & TRANSFER_FILE_SYSTEM_JOB, 0);
  EXPECT_EQ(c.SystemMode, kModeNormal);
  // With no products left, the list file is gone from the file system.
  EXPECT_EQ(c.Fs.FsFindFile(ProductList::kFileName), -1);
}

// The local jobs need no air: the constant updates that keep products in
// contact run on across them, and a removal takes only the removed
// product's own. An operation that talks to a product drops them all.
TEST_F(TransferJobsTest, LocalJobsLeaveTheConstantUpdatesRunning) {
  Controller& c = StartWorld();
  RfEngine& rf = c.Radio->Engine;
  for (const std::uint32_t address : {0x101u, 0x102u}) {
    // Two constant updates are registered before any job runs.
    rf.RfAddConstantUpdate(address, COMMAND_PING, {}, 0, 0, kRfLocomotive, 0);
  }
  ASSERT_TRUE(Append(Locomotive(0x101)));
  ASSERT_TRUE(Append(Locomotive(0x102)));
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartStoreUserButtons(); }) &&
              RunOperation() && !Failed());
  EXPECT_EQ(rf.ConstantUpdateCount(), 2);

  ASSERT_TRUE(Remove(0x101));
  // Only the removed product's constant update goes.
  ASSERT_EQ(rf.ConstantUpdateCount(), 1);
  EXPECT_EQ(rf.ConstantUpdate(0).address, 0x102u);

  AddFileProduct(0x103);
  // Listing a product's files uses the air, so starting it clears every constant update.
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartListFiles(0x103, 0); }));
  EXPECT_EQ(rf.ConstantUpdateCount(), 0);
  ASSERT_TRUE(RunOperation());
  EXPECT_FALSE(Failed()) << T().TransferStatusText.data();
}

}  // namespace
}  // namespace zk::test
