// Every transfer ends, done or failed with its text, whatever the product
// or the air does; a file is never reported done unless it arrived whole.
#include <gtest/gtest.h>

#include <cstring>

#include "transfer_fixture.h"

namespace zk::test {
namespace {

// The first row uses the next address after this one, and each later row uses the next address
// again.
constexpr std::uint32_t kFirstProduct = 0x00D00000;

enum class Op : std::uint8_t { Copy, Delete, List, Search };
// Silent: the product never answers the code. Nak: it refuses with the row's reason. Short: its
// reply to that code is made short.
enum class Fault : std::uint8_t { Silent, Nak, Short };

// A row names the operation, the command whose reply is spoiled, how it is spoiled, the refusal
// reason (used only for Nak) and the status text the engine must end with.
struct FaultCase {
  Op op;
  std::uint8_t code;
  Fault fault;
  std::uint8_t reason;
  const char* text;
};

// Used for the trace text and for the parameterised suite names. The empty string is only reached
// by a value outside the enum.
const char* OpName(Op op) {
  switch (op) {
    case Op::Copy:
      return "copy";
    case Op::Delete:
      return "delete";
    case Op::List:
      return "list";
    case Op::Search:
      return "search";
  }
  return "";
}

class TransferFaultTest : public TransferFixture {
 protected:
  // The body is four leading bytes {4, 0, 4, 0} and 32 pixel bytes, each i * 7 for i = 0 to 31.
  std::vector<std::uint8_t> Picture(const char* name) {
    std::vector<std::uint8_t> pixels = {4, 0, 4, 0};
    for (int i = 0; i < 32; ++i) pixels.push_back(static_cast<std::uint8_t>(i * 7));
    return WithHeader(name, "Picture", "1.0", pixels);
  }
  // Runs the operation against `p`; true when it ended (either way).
  bool Run(Op op, FileProduct& p, int localIndex) {
    switch (op) {
      case Op::Copy:
        // Copy's own result is not used, because a failure also counts as ended. Ended means the
        // engine has stopped and the controller is back in normal mode.
        CopyToProduct(p.Address(), localIndex);
        return !T().TransferRunning() && c_->SystemMode == kModeNormal;
      case Op::Delete:
        // Taking control also looks up "Old", so a fault in that step ends the row there and the
        // delete is never started.
        if (!Start([&](TransferEngine& t) {
              return t.TransferStartTakeControlForUpdate(p.Address(), "", "Old");
            }) ||
            !RunOperation() || Failed()) {
          return !T().TransferRunning();
        }
        return Start([](TransferEngine& t) { return t.TransferStartDeleteFile(); }) &&
               RunOperation();
      case Op::List:
        return Start([&](TransferEngine& t) { return t.TransferStartListFiles(p.Address(), 0); }) &&
               RunOperation();
      case Op::Search:
        return Start([](TransferEngine& t) { return t.TransferStartSearch(""); }) && RunOperation();
    }
    // Reached only by a value outside the enum.
    return false;
  }
};

// The text belongs to the step that failed rather than to the kind of fault. Several steps give
// silence and a refusal the same words, for example a bad password and silence on taking control.
const FaultCase kFaultCases[] = {
    // Sending a file.
    {Op::Copy, COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, Fault::Silent, 0,
     "No Response to RF Signal!"},
    {Op::Copy, COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, Fault::Nak, kNakBadPassword,
     "No Response to RF Signal!"},
    {Op::Copy, COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, Fault::Nak, kNakStorageBusy,
     "Storage Busy"},
    {Op::Copy, COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, Fault::Short, 0, "Bad Data"},
    {Op::Copy, COMMAND_SET_RF_CHANNEL, Fault::Silent, 0, "No Resp. RF Chang Ch."},
    {Op::Copy, COMMAND_SET_RF_CHANNEL, Fault::Nak, kNakNotProperState, "No Resp. RF Chang Ch."},
    {Op::Copy, COMMAND_FILE_IO_GET_CAPACITY, Fault::Silent, 0, "No Response to RF Signal!"},
    {Op::Copy, COMMAND_FILE_IO_GET_CAPACITY, Fault::Nak, kNakStorageBusy, "Storage Busy"},
    {Op::Copy, COMMAND_FILE_IO_GET_CAPACITY, Fault::Short, 0, "Bad Data"},
    {Op::Copy, COMMAND_FILE_IO_WRITE_FILE_START, Fault::Silent, 0,
     "Timeout waiting for Response 1"},
    {Op::Copy, COMMAND_FILE_IO_WRITE_FILE_START, Fault::Nak, kNakCouldNotWriteFile,
     "Could Not Write File"},
    {Op::Copy, COMMAND_FILE_IO_CHECK_IF_BUSY, Fault::Silent, 0, "ERROR - Rmt. dev. busy too long"},
    {Op::Copy, COMMAND_FILE_IO_CHECK_IF_BUSY, Fault::Nak, kNakStorageBusy,
     "ERROR - Rmt. dev. busy too long"},
    {Op::Copy, COMMAND_FILE_IO_WRITE_FILE_PARTIAL, Fault::Silent, 0,
     "Timeout waiting for Response 2"},
    {Op::Copy, COMMAND_FILE_IO_WRITE_FILE_PARTIAL, Fault::Nak, kNakCouldNotWriteFile,
     "Write File Error"},
    {Op::Copy, COMMAND_FILE_IO_GET_FILE_SIZE, Fault::Silent, 0, "Timeout waiting for file size"},
    {Op::Copy, COMMAND_FILE_IO_GET_FILE_SIZE, Fault::Nak, kNakCouldNotReadFile,
     "Timeout waiting for file size"},
    {Op::Copy, COMMAND_FILE_IO_GET_FILE_SIZE, Fault::Short, 0, "Bad Data"},
    {Op::Copy, COMMAND_FILE_IO_READ_FILE, Fault::Silent, 0, "Timeout waiting for File Data"},
    {Op::Copy, COMMAND_FILE_IO_READ_FILE, Fault::Nak, kNakCouldNotReadFile,
     "Timeout waiting for File Data"},
    {Op::Copy, COMMAND_FILE_IO_READ_FILE, Fault::Short, 0, "Bad Data"},
    {Op::Copy, COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE, Fault::Silent, 0,
     "No Response to RF Signal!"},
    // Deleting a file, then listing the rest.
    {Op::Delete, COMMAND_FILE_IO_GET_FILE_ID, Fault::Silent, 0, "No Response to RF Signal!"},
    {Op::Delete, COMMAND_FILE_IO_GET_FILE_ID, Fault::Short, 0, "Bad Data"},
    {Op::Delete, COMMAND_FILE_IO_DELETE_FILE, Fault::Silent, 0, "Timeout Del Ack."},
    {Op::Delete, COMMAND_FILE_IO_DELETE_FILE, Fault::Nak, kNakFileInUse, "File In Use"},
    {Op::Delete, COMMAND_FILE_IO_DELETE_FILE_PROGRESS, Fault::Silent, 0,
     "Timeout waiting for completion."},
    {Op::Delete, COMMAND_FILE_IO_DELETE_FILE_PROGRESS, Fault::Nak, kNakStorageBusy,
     "Timeout waiting for completion."},
    {Op::Delete, COMMAND_FILE_IO_DELETE_FILE_PROGRESS, Fault::Short, 0, "Bad Data"},
    // Listing.
    {Op::List, COMMAND_FILE_IO_GET_CAPACITY, Fault::Nak, kNakStorageBusy,
     "Timeout waiting for free bytes"},
    {Op::List, COMMAND_FILE_IO_GET_NUMBER_OF_FILES, Fault::Silent, 0,
     "Timeout waiting for # of files"},
    {Op::List, COMMAND_FILE_IO_GET_NUMBER_OF_FILES, Fault::Short, 0, "Bad Data"},
    {Op::List, COMMAND_FILE_IO_GET_FILE_NAME, Fault::Nak, kNakBadData,
     "Timeout waiting for file name"},
    // Searching and fetching the picture.
    {Op::Search, COMMAND_GET_PRODUCT_INFORMATION, Fault::Silent, 0, "No Response to RF Signal!"},
    {Op::Search, COMMAND_GET_PRODUCT_INFORMATION, Fault::Nak, kNakBadData,
     "No Response to RF Signal!"},
    {Op::Search, COMMAND_GET_PRODUCT_INFORMATION, Fault::Short, 0, "Bad Data"},
    {Op::Search, COMMAND_FILE_IO_GET_FILE_ID, Fault::Silent, 0, "Timeout waiting for File ID"},
    {Op::Search, COMMAND_SET_RF_CHANNEL, Fault::Silent, 0, "No Resp. RF Chang Ch."},
    {Op::Search, COMMAND_FILE_IO_READ_FILE, Fault::Silent, 0, "Timeout waiting for File Data"},
    {Op::Search, COMMAND_FILE_IO_READ_FILE, Fault::Short, 0, "Bad Data"},
};

// One world per operation: the air holds a few dozen radios.
class TransferFaultTableTest : public TransferFaultTest,
                               public ::testing::WithParamInterface<Op> {};

TEST_P(TransferFaultTableTest, SilenceRefusalsAndShortRepliesEndTheOperation) {
  StartWorld();
  // One local file serves every copy row.
  const int local = StoreLocalFile("Whistle", 700);
  std::uint32_t address = kFirstProduct;
  for (const FaultCase& k : kFaultCases) {
    if (k.op != GetParam()) continue;
    SCOPED_TRACE(std::string(OpName(k.op)) + " code " + std::to_string(k.code) + " fault " +
                 std::to_string(static_cast<int>(k.fault)));
    FileProduct& p = AddFileProduct(++address);
    p.picture = "PIC " + std::to_string(address);
    // "Old" is the file the delete rows remove. The picture, under its own header name, is the
    // file the search rows fetch.
    p.files = {{"Old", {1, 2, 3}}, {p.picture, Picture(p.picture.c_str())}};
    switch (k.fault) {
      case Fault::Silent:
        p.silentTo[k.code] = true;
        break;
      case Fault::Nak:
        p.nakTo[k.code] = k.reason;
        break;
      case Fault::Short:
        p.shortReplyTo = k.code;
        break;
    }
    // The start time bounds how long a failing operation may take in world time.
    const std::uint64_t started = world_.Now();
    ASSERT_TRUE(Run(k.op, p, local));
    EXPECT_TRUE(Failed());
    EXPECT_EQ(Status(), k.text);
    // Every failure ends with progress -1, the controller in normal mode and back on its own
    // channel, and the radio out of direct mode.
    EXPECT_EQ(T().TransferProgress, -1);
    EXPECT_EQ(c_->SystemMode, kModeNormal);
    EXPECT_EQ(di1_->Channel(), ControllerChannel);
    EXPECT_EQ(c_->Radio->Engine.RfDirectMode, 0);
    EXPECT_LT(world_.Now() - started, 40'000u);
    // A failed search must not add the product or keep any of its picture.
    if (k.op == Op::Search) {
      ProductRecord r;
      EXPECT_FALSE(c_->Products.ProductListFind(address, r));
      EXPECT_EQ(c_->Fs.FsFindFile(p.picture.c_str()), -1) << "no part of the picture is kept";
    }
    // Each row's product is gone for the rows after it.
    p.SwitchOff();
  }
}

// One instance per operation, named by OpName.
INSTANTIATE_TEST_SUITE_P(EveryOperation, TransferFaultTableTest,
                         ::testing::Values(Op::Copy, Op::Delete, Op::List, Op::Search),
                         [](const ::testing::TestParamInfo<Op>& info) {
                           return std::string(OpName(info.param));
                         });

// A wrong password does not fail at once. The engine waits out its reply time, which is why the
// elapsed world time must fall between 4000 and 4200.
TEST_F(TransferFaultTest, ARefusedUpdateControlFailsWhenItsReplyTimeRunsOut) {
  StartWorld();
  FileProduct& p = AddFileProduct(kFirstProduct);
  p.password = "right";
  const std::uint64_t started = world_.Now();
  ASSERT_TRUE(Start([](TransferEngine& t) {
    return t.TransferStartTakeControlForUpdate(kFirstProduct, "wrong", "Any");
  }));
  ASSERT_TRUE(RunOperation());
  EXPECT_TRUE(Failed());
  EXPECT_GE(world_.Now() - started, 4000u);
  EXPECT_LT(world_.Now() - started, 4200u);
  EXPECT_EQ(c_->SystemMode, kModeNormal);
}

// A busy refusal when taking control is not a failure. It only sets the product-busy flag, whereas
// a storage-busy refusal fails with "Storage Busy" in the table above.
TEST_F(TransferFaultTest, ABusyProductAndAProductInUseAreToldApart) {
  StartWorld();
  FileProduct& busy = AddFileProduct(kFirstProduct);
  busy.nakTo[COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE] = kNakBusy;
  ASSERT_TRUE(Start([](TransferEngine& t) {
    return t.TransferStartTakeControlForUpdate(kFirstProduct, "", "Any");
  }));
  ASSERT_TRUE(RunOperation());
  EXPECT_FALSE(Failed());
  EXPECT_NE(T().TransferFlags & TRANSFER_PRODUCT_BUSY, 0);
}

TEST_F(TransferFaultTest, AProductBusyForAWhileStillGetsTheFile) {
  StartWorld();
  FileProduct& p = AddFileProduct(kFirstProduct);
  // The product refuses 40 times as busy before it accepts, so the engine must keep retrying
  // rather than give up.
  p.busyNaks = 40;
  const int local = StoreLocalFile("Whistle", 300);
  ASSERT_TRUE(CopyToProduct(kFirstProduct, local)) << Status();
  ASSERT_NE(p.Find("Whistle"), nullptr);
  EXPECT_EQ(p.Find("Whistle")->bytes, LocalBytes(local));
}

// The product's read back is one byte short, one byte long, or corrupted at offset 700. Each case
// must fail verification and delete the written file on the product.
TEST_F(TransferFaultTest, AReadBackThatDiffersRemovesTheFileFromTheProduct) {
  struct Case {
    int sizeDelta;
    long corruptAt;
  };
  StartWorld();
  const int local = StoreLocalFile("Whistle", 1000);
  std::uint32_t address = kFirstProduct;
  for (const Case& k : {Case{-1, -1}, Case{+1, -1}, Case{0, 700}}) {
    SCOPED_TRACE(k.sizeDelta);
    FileProduct& p = AddFileProduct(++address);
    p.sizeDelta = k.sizeDelta;
    p.corruptReadAt = k.corruptAt;
    EXPECT_FALSE(CopyToProduct(address, local));
    EXPECT_EQ(Status(), "Verify Failed");
    EXPECT_NE(T().TransferFlags & TRANSFER_VERIFY_MISMATCH, 0);
    EXPECT_EQ(p.Find("Whistle"), nullptr);
    EXPECT_EQ(di1_->Channel(), ControllerChannel);
    // The product only acts on the command sending it back after some world time, so 10 ms pass
    // before its channel is checked.
    world_.RunMs(10);
    EXPECT_EQ(p.Channel(), ControllerChannel) << "told to go back before the failure";
  }
}

TEST_F(TransferFaultTest, AFullProductIsRefusedBeforeAnyData) {
  StartWorld();
  FileProduct& p = AddFileProduct(kFirstProduct);
  // The capacity is below the 1000 bytes given to the local file, so the size check must stop the
  // copy before any write starts.
  p.capacity = 900;
  const int local = StoreLocalFile("Whistle", 1000);
  EXPECT_FALSE(CopyToProduct(kFirstProduct, local));
  EXPECT_EQ(Status(), "Not Enough Memory");
  EXPECT_EQ(std::count(p.heardCodes.begin(), p.heardCodes.end(),
                       std::uint8_t{COMMAND_FILE_IO_WRITE_FILE_START}),
            0);
}

TEST_F(TransferFaultTest, AProductRestartedMidFileFailsTheWrite) {
  StartWorld();
  FileProduct& p = AddFileProduct(kFirstProduct);
  // The product restarts after five chunks, part way through a 2000-byte file. The write must fail
  // and no file may be left behind.
  p.restartAfterChunks = 5;
  const int local = StoreLocalFile("Whistle", 2000);
  EXPECT_FALSE(CopyToProduct(kFirstProduct, local));
  EXPECT_TRUE(Failed());
  EXPECT_EQ(p.Find("Whistle"), nullptr);
  EXPECT_EQ(c_->SystemMode, kModeNormal);
}

TEST_F(TransferFaultTest, ADeleteWithNothingToWaitForIsAtOnceComplete) {
  StartWorld();
  FileProduct& p = AddFileProduct(kFirstProduct);
  p.files = {{"Old", {1}}};
  // With no delete work, the product reports completion at once. The flag set next skips the
  // listing after the delete.
  p.deleteWork = 0;
  T().TransferFlags |= TRANSFER_NO_LIST_AFTER_DELETE;
  ASSERT_TRUE(Start([](TransferEngine& t) {
    return t.TransferStartTakeControlForUpdate(kFirstProduct, "", "Old");
  }));
  ASSERT_TRUE(RunOperation());
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartDeleteFile(); }));
  ASSERT_TRUE(RunOperation());
  EXPECT_FALSE(Failed()) << Status();
  EXPECT_EQ(T().TransferProgress, 100);
  // The skip-listing flag lasts for one delete only; the engine clears it when that delete ends.
  EXPECT_EQ(T().TransferFlags & TRANSFER_NO_LIST_AFTER_DELETE, 0);
}

TEST_F(TransferFaultTest, AStarterWaitsForTheQueueToDrainBeforeItsBroadcast) {
  StartWorld();
  FileProduct& p = AddFileProduct(kFirstProduct);
  p.resetButtonPressed = true;
  // A command to a product that is not there stays queued for its retries.
  ASSERT_EQ(c_->Radio->Engine.RfQueueCommand(0x0BADBAD, COMMAND_PING, {}, false, false, 0,
                                             kRfLocomotive, 0, 0, 0),
            1);
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordQuery(); }));
  ASSERT_TRUE(RunOperation());
  EXPECT_NE(T().TransferFlags & TRANSFER_RESET_ANSWERED, 0);
  EXPECT_EQ(T().ResetAddress, kFirstProduct);
}

// ---- The lossy air -------------------------------------------------------

TEST_F(TransferFaultTest, OnLossyAirAFileArrivesWholeOrTheCopyFails) {
  StartWorld();
  const int local = StoreLocalFile("Whistle", 3000);
  const std::vector<std::uint8_t> sent = LocalBytes(local);
  std::uint32_t address = kFirstProduct;
  // Each loss level uses a fresh product. Even at zero loss, 5% of messages are duplicated, so a
  // copy must cope with repeats.
  for (const unsigned loss : {0u, 10u, 20u, 40u}) {
    SCOPED_TRACE(loss);
    world_.Air().SetConditions({.dropPercent = loss, .duplicatePercent = 5, .maxDelayMs = 0});
    FileProduct& p = AddFileProduct(++address);
    const bool done = CopyToProduct(address, local);
    EXPECT_EQ(c_->SystemMode, kModeNormal);
    // A copy that reports success must have delivered every byte, and one that does not must
    // report a failure.
    if (done) {
      ASSERT_NE(p.Find("Whistle"), nullptr);
      EXPECT_EQ(p.Find("Whistle")->bytes, sent);
    } else {
      EXPECT_TRUE(Failed());
    }
    if (loss == 0) {
      EXPECT_TRUE(done);
    }
  }
}

TEST_F(TransferFaultTest, OnLossyAirAFetchedPictureIsWholeOrNotKept) {
  StartWorld();
  std::uint32_t address = kFirstProduct;
  for (const unsigned loss : {0u, 10u, 20u, 40u}) {
    SCOPED_TRACE(loss);
    world_.Air().SetConditions({.dropPercent = loss, .duplicatePercent = 5, .maxDelayMs = 0});
    FileProduct& p = AddFileProduct(++address);
    p.picture = "PIC " + std::to_string(loss);
    // The body is four leading bytes {40, 0, 40, 0} and 40 * 40 * 2 = 3200 bytes of 0x5A, 3204 in
    // all, enough to need many reads.
    std::vector<std::uint8_t> big = {40, 0, 40, 0};
    big.resize(4 + 40 * 40 * 2, 0x5A);
    p.files = {{p.picture, WithHeader(p.picture.c_str(), "Picture", "1.0", big)}};
    ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartSearch(""); }));
    ASSERT_TRUE(RunOperation());
    // A picture kept is whole; a product added has its picture.
    const int index = c_->Fs.FsFindFile(p.picture.c_str());
    if (index >= 0) {
      EXPECT_EQ(LocalBytes(index), p.files[0].bytes);
    }
    ProductRecord r;
    const bool added = c_->Products.ProductListFind(address, r);
    // A product is only added together with its picture, fully stored under the same name.
    if (added) {
      EXPECT_STREQ(r.PictureName.data(), p.picture.c_str());
      EXPECT_GE(index, 0);
    }
    if (loss == 0) {
      EXPECT_TRUE(added);
    }
    p.SwitchOff();
  }
}

}  // namespace
}  // namespace zk::test
