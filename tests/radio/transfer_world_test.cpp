// Every radio operation of the transfer engine end to end against the
// layout's simulated products, on clean and on lossy air.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "products/product_catalogue.h"
#include "transfer_fixture.h"
#include "virtual/product_maintenance.h"

namespace zk::test {
namespace {

// address & 0xFFF is 0x101 = 257, which names the locomotive "Union Pacific 257" and its picture
// "UP 257".
constexpr std::uint32_t kLocomotive = 0x00AB0101;

// Two files: a picture named as the spec's picture (4 header bytes and 24×10 two-byte pixels, 484
// bytes) and "Bell", 900 bytes of 0x11.
ProductDescription LayoutLocomotive(std::uint32_t address, std::uint8_t capabilities = 0) {
  ProductDescription spec;
  spec.kind = PRODUCT_LOCOMOTIVE;
  spec.model = "VD-3S";
  spec.address = address;
  spec.name = "Union Pacific " + std::to_string(address & 0xFFF);
  spec.picture = "UP " + std::to_string(address & 0xFFF);
  spec.capabilities = capabilities;
  ProductFileDescription picture;
  picture.name = spec.picture;
  picture.type = "Picture";
  picture.version = "1.0";
  picture.data = {24, 0, 10, 0};
  for (int i = 0; i < 24 * 10; ++i) {
    picture.data.push_back(static_cast<std::uint8_t>(i));
    picture.data.push_back(static_cast<std::uint8_t>(i >> 3));
  }
  spec.files = {picture, {"Bell", "Sound", "1", std::vector<std::uint8_t>(900, 0x11)}};
  return spec;
}

class TransferWorldTest : public TransferFixture {
 protected:
  SimulatedProduct& Add(const ProductDescription& spec) { return world_.AddProduct(spec); }
  // The named file in the product's maintenance store, or null.
  static const StoredFile* Stored(const SimulatedProduct& p, const char* name) {
    const ProductFileStore& files = p.Maintenance()->Files();
    const int id = files.Find(name);
    return id < 0 ? nullptr : files.At(static_cast<std::size_t>(id));
  }
  // Takes control naming the file, then deletes it; both stages must end without failure.
  bool Delete(std::uint32_t address, const char* name) {
    return Start([&](TransferEngine& t) {
             return t.TransferStartTakeControlForUpdate(address, "", name);
           }) &&
           RunOperation() && !Failed() &&
           Start([](TransferEngine& t) { return t.TransferStartDeleteFile(); }) && RunOperation() &&
           !Failed();
  }
  // Failure is not checked here; callers test Failed() themselves.
  bool Search() {
    return Start([](TransferEngine& t) { return t.TransferStartSearch(""); }) && RunOperation();
  }
};

TEST_F(TransferWorldTest, AFileCopiedToALayoutLocomotiveArrivesWhole) {
  StartWorld();
  SimulatedProduct& loco = Add(LayoutLocomotive(kLocomotive));
  const int local = StoreLocalFile("Long Whistle", 20'000);
  ASSERT_TRUE(CopyToProduct(kLocomotive, local)) << Status();
  const StoredFile* stored = Stored(loco, "Long Whistle");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->bytes, LocalBytes(local));
  // After the copy, the DI1 is back on the controller channel, and 20 ms later the product is too.
  EXPECT_EQ(di1_->Channel(), ControllerChannel);
  world_.RunMs(20);
  EXPECT_EQ(loco.Channel(), ControllerChannel);
}

TEST_F(TransferWorldTest, ALayoutLocomotivesFileIsDeletedAndTheRestListed) {
  StartWorld();
  SimulatedProduct& loco = Add(LayoutLocomotive(kLocomotive));
  ASSERT_TRUE(Delete(kLocomotive, "Bell")) << Status();
  EXPECT_EQ(Stored(loco, "Bell"), nullptr);
  // Only the picture remains in the remote list.
  EXPECT_EQ(T().RemoteFileCount, 1);
  EXPECT_STREQ(T().RemoteFileNames[0].data(), "UP 257");
}

TEST_F(TransferWorldTest, ANewLocomotiveIsFoundWithItsPictureAndARepeaterTakesItsPlace) {
  Controller& c = StartWorld();
  SimulatedProduct& loco = Add(LayoutLocomotive(kLocomotive, CAPABILITY_REPEATER));
  ASSERT_TRUE(Search()) << Status();
  ASSERT_FALSE(Failed()) << Status();
  ProductRecord record;
  ASSERT_TRUE(c.Products.ProductListFind(kLocomotive, record));
  const int picture = c.Fs.FsFindFile("UP 257");
  ASSERT_GE(picture, 0);
  EXPECT_EQ(LocalBytes(picture), Stored(loco, "UP 257")->bytes);
  // A product with the repeater capability lands in the first repeater slot.
  EXPECT_EQ(c.Products.RepeaterList[0], kLocomotive);
}

TEST_F(TransferWorldTest, AnUploadedProgramIsRunAndTheLocomotiveComesBackWithItsRevision) {
  StartWorld();
  SimulatedProduct& loco = Add(LayoutLocomotive(kLocomotive));
  const auto row =
      std::ranges::find(ProductProgramTable, std::string_view("VD-3S"), &ProductProgramRow::Model);
  ASSERT_NE(row, ProductProgramTable.end());
  const std::vector<std::uint8_t> program =
      WithHeader(row->Standard, "Program", "2.07", std::vector<std::uint8_t>(3000, 0x5A));
  c_->Fs.FsServiceUntilIdle();
  // It takes the place of the data folder's demo program of the model.
  if (const int demo = c_->Fs.FsFindFile(row->Standard); demo >= 0) {
    ASSERT_EQ(c_->Fs.FsDeleteFile(demo), kFsOk);
    c_->Fs.FsServiceUntilIdle();
  }
  ASSERT_EQ(StoreFile(c_->Fs, program), kFsOk);
  const int local = c_->Fs.FsFindFile(row->Standard);
  // The program page: control, upload with read-back, then the programmer.
  ASSERT_TRUE(Start([&](TransferEngine& t) {
    return t.TransferStartTakeControlForUpdate(kLocomotive, "", row->Standard);
  }));
  ASSERT_TRUE(RunOperation());
  ASSERT_TRUE(
      Start([&](TransferEngine& t) { return t.TransferStartSendFile(kLocomotive, local); }));
  ASSERT_TRUE(RunOperation());
  ASSERT_FALSE(Failed()) << Status();
  world_.RunMs(500);
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartRunProgrammer(); }));
  ASSERT_TRUE(RunOperation());
  ASSERT_FALSE(Failed()) << Status();
  // The locomotive is silent while programming and comes back with the revision from the program
  // header.
  EXPECT_TRUE(loco.Maintenance()->Silent());
  world_.RunMs(31'000);
  EXPECT_FALSE(loco.Maintenance()->Silent());
  EXPECT_EQ(loco.Maintenance()->Revision(), "2.07");
}

TEST_F(TransferWorldTest, APasswordIsResetOnlyAfterTheResetButton) {
  StartWorld();
  ProductDescription spec = LayoutLocomotive(kLocomotive);
  spec.password = "forgotten";
  SimulatedProduct& loco = Add(spec);
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordQuery(); }));
  ASSERT_TRUE(RunOperation());
  // Without the reset button, the query ends with the no-answer flag.
  EXPECT_NE(T().TransferFlags & TRANSFER_RESET_NO_ANSWER, 0);

  ASSERT_TRUE(loco.PressReset());
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordQuery(); }));
  ASSERT_TRUE(RunOperation());
  ASSERT_NE(T().TransferFlags & TRANSFER_RESET_ANSWERED, 0);
  EXPECT_EQ(T().ResetAddress, kLocomotive);
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordReset(); }));
  ASSERT_TRUE(RunOperation());
  EXPECT_NE(T().TransferFlags & TRANSFER_RESET_DONE, 0);
  // Its control is taken without a password now.
  ASSERT_TRUE(Start([](TransferEngine& t) {
    return t.TransferStartTakeControlForUpdate(kLocomotive, "", "Bell");
  }));
  ASSERT_TRUE(RunOperation());
  EXPECT_FALSE(Failed()) << Status();
  // "Bell" is the second file in the spec, so its id is 1.
  EXPECT_EQ(T().RemoteFileId, 1);
}

TEST_F(TransferWorldTest, OnLossyAirEveryFileMovedIsWholeOrTheOperationFails) {
  StartWorld();
  const std::vector<std::uint8_t> sent = LocalBytes(StoreLocalFile("Long Whistle", 4000));
  std::uint32_t address = kLocomotive;
  // Each loss level gets a fresh locomotive at the next address, so the first round uses 0x102 and
  // its picture "UP 258".
  for (const unsigned loss : {0u, 10u, 20u, 40u}) {
    SCOPED_TRACE(loss);
    // Drops `loss` percent of packets, duplicates 5 percent, with no delay.
    world_.Air().SetConditions({.dropPercent = loss, .duplicatePercent = 5, .maxDelayMs = 0});
    SimulatedProduct& loco = Add(LayoutLocomotive(++address));
    // A list rewrite moves the files behind the old copy: the index is looked up afresh.
    const bool copied = CopyToProduct(address, c_->Fs.FsFindFile("Long Whistle"));
    const StoredFile* stored = Stored(loco, "Long Whistle");
    if (copied) {
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(stored->bytes, sent);
    } else {
      EXPECT_TRUE(Failed());
    }
    const bool found = Search() && !Failed();
    const std::string picture = "UP " + std::to_string(address & 0xFFF);
    const int index = c_->Fs.FsFindFile(picture.c_str());
    if (index >= 0) {
      EXPECT_EQ(LocalBytes(index), Stored(loco, picture.c_str())->bytes);
    }
    // Only lossless air must succeed, but every round must end in normal mode.
    if (loss == 0) {
      EXPECT_TRUE(copied);
      EXPECT_TRUE(found);
    }
    EXPECT_EQ(c_->SystemMode, kModeNormal);
  }
}

}  // namespace
}  // namespace zk::test
