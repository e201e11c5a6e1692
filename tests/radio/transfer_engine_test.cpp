// The transfer engine of a whole controller against scripted products on
// the virtual air: every operation end to end, and how each one ends when the
// product or the air misbehaves.
#include <gtest/gtest.h>

#include <cstring>

#include "transfer_fixture.h"

namespace zk::test {
namespace {

// A second address, for the test that needs two repeaters listed at once.
constexpr std::uint32_t kProduct = 0x00C0FFEE;
constexpr std::uint32_t kOtherProduct = 0x00C0FFEF;

// Adds nothing to the fixture; it only gives these tests their own suite name.
class TransferTest : public TransferFixture {};

// The body is four leading bytes {2, 0, 2, 0} and then eight bytes 0x40 to 0x47, so 12 bytes in
// all. The header name is taken from `name` rather than from the file the product lists, so a test
// can make the two differ.
std::vector<std::uint8_t> PictureFile(const std::string& name, const char* version) {
  std::vector<std::uint8_t> pixels = {2, 0, 2, 0};
  for (int i = 0; i < 8; ++i) pixels.push_back(static_cast<std::uint8_t>(0x40 + i));
  return WithHeader(name.c_str(), "Picture", version, pixels);
}

// Counts how often the product heard one command code, which shows whether a step was sent and how
// often. For example, one channel change out and one back give 2.
int CountCode(const FileProduct& p, std::uint8_t code) {
  return static_cast<int>(std::count(p.heardCodes.begin(), p.heardCodes.end(), code));
}

// ---- Each operation end to end ---------------------------------------------

TEST_F(TransferTest, ACopiedFileArrivesWholeOverTheProgrammingChannelAndBothComeHome) {
  Controller& c = StartWorld();
  FileProduct& p = AddFileProduct(kProduct);
  p.password = "secret";
  const int index = StoreLocalFile("Whistle", 5000);
  ASSERT_TRUE(CopyToProduct(kProduct, index, "secret")) << Status();

  const FileProduct::File* sent = p.Find("Whistle");
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->bytes, LocalBytes(index));
  EXPECT_EQ(CountCode(p, COMMAND_SET_RF_CHANNEL), 2) << "to channel 13 and back";
  // The controller's own radio is checked at once. The product only acts on the command sending it
  // back after one more world step, so the Step comes before its channel check.
  EXPECT_EQ(di1_->Channel(), ControllerChannel);
  world_.Step();
  EXPECT_EQ(p.Channel(), ControllerChannel);
  EXPECT_EQ(c.SystemMode, kModeNormal);
  // Besides the return to normal mode, the engine must leave the step-done flag set when it ends
  // cleanly.
  EXPECT_NE(T().TransferFlags & TRANSFER_STEP_DONE, 0);
}

// Taking control for a name the product does not hold still has to end, so that the send below has
// a target.
TEST_F(TransferTest, AnEmptyFileIsDoneWithoutAnyWrite) {
  StartWorld();
  FileProduct& p = AddFileProduct(kProduct);
  ASSERT_TRUE(Start([](TransferEngine& t) {
    return t.TransferStartTakeControlForUpdate(kProduct, "", "Nothing");
  }));
  ASSERT_TRUE(RunOperation());
  // A file index past the table has length 0.
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartSendFile(kProduct, 999); }));
  ASSERT_TRUE(RunOperation());
  // Neither operation opens a remote file, so a zero-length send finishes without writing.
  EXPECT_EQ(CountCode(p, COMMAND_FILE_IO_WRITE_FILE_START), 0);
}

// The product's files are listed in this order, and that order decides the ids and the names
// listed afterwards.
TEST_F(TransferTest, TakingControlFindsTheRemoteFileAndDeletingItListsTheRest) {
  StartWorld();
  FileProduct& p = AddFileProduct(kProduct);
  p.files = {{"Bell", {1, 2}}, {"Horn", {3}}, {"Chuff", {4, 5, 6}}};
  ASSERT_TRUE(Start(
      [](TransferEngine& t) { return t.TransferStartTakeControlForUpdate(kProduct, "", "Horn"); }));
  ASSERT_TRUE(RunOperation());
  // The id is the name's position in the product's list, counting from 0: Bell 0, Horn 1.
  EXPECT_EQ(T().RemoteFileId, 1);

  // The delete takes no name; it acts on the file found when control was taken. Afterwards the
  // engine lists the product again, so the count and names below describe it after the removal.
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartDeleteFile(); }));
  ASSERT_TRUE(RunOperation());
  EXPECT_FALSE(Failed()) << Status();
  EXPECT_EQ(p.Find("Horn"), nullptr);
  EXPECT_EQ(T().TransferProgress, 100);
  ASSERT_EQ(T().RemoteFileCount, 2);
  ASSERT_EQ(T().RemoteNamesKept, 2);
  EXPECT_STREQ(T().RemoteFileNames[0].data(), "Bell");
  EXPECT_STREQ(T().RemoteFileNames[1].data(), "Chuff");
}

// Nine files F0 to F8, listed from index 2. The count still reports all nine, but only six names
// are kept, F2 through F7, and F8 is dropped.
TEST_F(TransferTest, AListKeepsAtMostSixNamesFromTheFirstIndexAskedFor) {
  StartWorld();
  FileProduct& p = AddFileProduct(kProduct);
  for (int i = 0; i < 9; ++i) p.files.push_back({"F" + std::to_string(i), {1}});
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartListFiles(kProduct, 2); }));
  ASSERT_TRUE(RunOperation());
  EXPECT_EQ(T().RemoteFileCount, 9);
  ASSERT_EQ(T().RemoteNamesKept, 6);
  EXPECT_STREQ(T().RemoteFileNames[0].data(), "F2");
  EXPECT_STREQ(T().RemoteFileNames[5].data(), "F7");
}

// A case with no NAK reason expects the programmer to run. Each other case pairs a refusal reason
// with the status text it must produce.
TEST_F(TransferTest, TheProgrammerRunsOnlyOnAnAcknowledgement) {
  struct Case {
    std::optional<std::uint8_t> nak;
    const char* failure;  // null: finished
  };
  const Case cases[] = {{std::nullopt, nullptr},
                        {kNakCouldNotReadFile, "Prgmer Prog not found 2"},
                        {kNakNotControllingDevice, "Not Controling Dev."},
                        {kNakStorageBusy, "Storage Busy"}};
  StartWorld();
  std::uint32_t address = kProduct;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.failure != nullptr ? k.failure : "ACK");
    // Each case gets a fresh address, so an earlier case's product cannot answer for this one.
    FileProduct& p = AddFileProduct(++address);
    p.programmerNak = k.nak;
    ASSERT_TRUE(Start([&](TransferEngine& t) {
      return t.TransferStartTakeControlForUpdate(address, "", "PR2367");
    }));
    ASSERT_TRUE(RunOperation());
    ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartRunProgrammer(); }));
    ASSERT_TRUE(RunOperation());
    EXPECT_EQ(Failed(), k.failure != nullptr);
    if (k.failure != nullptr) {
      EXPECT_EQ(Status(), k.failure);
    }
    // The product counts the starts it carried out, so any refusal must leave the count at zero.
    EXPECT_EQ(p.programmerRuns, k.failure == nullptr ? 1 : 0);
    // The controller returns to normal mode whether the programmer ran or was refused.
    EXPECT_EQ(c_->SystemMode, kModeNormal);
  }
}

// The query goes to every product. With no reset button pressed, nobody answers, and the engine
// ends with the no-answer flag rather than failing.
TEST_F(TransferTest, PasswordResetAsksEveryoneThenResetsTheOneThatAnswered) {
  StartWorld();
  FileProduct& p = AddFileProduct(kProduct);
  p.password = "forgotten";
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordQuery(); }));
  ASSERT_TRUE(RunOperation());
  EXPECT_NE(T().TransferFlags & TRANSFER_RESET_NO_ANSWER, 0) << "nobody pressed a reset button";

  p.resetButtonPressed = true;
  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordQuery(); }));
  ASSERT_TRUE(RunOperation());
  ASSERT_NE(T().TransferFlags & TRANSFER_RESET_ANSWERED, 0);
  // The reset that follows is aimed at this recorded address together with the two texts the
  // product sent.
  EXPECT_EQ(T().ResetAddress, kProduct);
  EXPECT_STREQ(T().ResetTexts[0].data(), "VD-3S");
  EXPECT_STREQ(T().ResetTexts[1].data(), "Blue Engine");

  ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordReset(); }));
  ASSERT_TRUE(RunOperation());
  EXPECT_NE(T().TransferFlags & TRANSFER_RESET_DONE, 0);
  EXPECT_TRUE(p.passwordReset);
  EXPECT_EQ(p.password, "");
}

// The reset succeeds only when the controller's confirmation setting matches the product's. The
// third case, a mismatch, must leave the password alone and end with no answer.
TEST_F(TransferTest, TheResetConfirmationComesFromItsSetting) {
  EXPECT_EQ(TransferEngine::kDefaultPasswordResetConfirmation, 0x5A3C);
  StartWorld();
  EXPECT_EQ(T().PasswordResetConfirmation, TransferEngine::kDefaultPasswordResetConfirmation);
  FileProduct& p = AddFileProduct(kProduct);
  struct Case {
    std::uint16_t setting;
    std::uint16_t product;
    bool reset;
  };
  for (const Case& k :
       {Case{0x5A3C, 0x5A3C, true}, Case{0x1234, 0x1234, true}, Case{0x1234, 0x5A3C, false}}) {
    // The same product is reused, so its button and reset state are set again before each case.
    p.resetButtonPressed = true;
    p.passwordReset = false;
    p.confirmation = k.product;
    T().PasswordResetConfirmation = k.setting;
    ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordQuery(); }));
    ASSERT_TRUE(RunOperation());
    ASSERT_TRUE(Start([](TransferEngine& t) { return t.TransferStartPasswordReset(); }));
    ASSERT_TRUE(RunOperation());
    EXPECT_EQ(p.passwordReset, k.reset) << k.setting;
    EXPECT_NE(T().TransferFlags & (k.reset ? TRANSFER_RESET_DONE : TRANSFER_RESET_NO_ANSWER), 0);
  }
}

// ---- Search --------------------------------------------------------------

class SearchTest : public TransferFixture {
 protected:
  // Makes a product whose picture is also one of its files, under the same header name with
  // version "1.0", so a search can fetch and keep it.
  FileProduct& NewProduct(std::uint32_t address, const char* picture = "PIC Blue") {
    FileProduct& p = AddFileProduct(address);
    p.picture = picture;
    p.files = {{picture, PictureFile(picture, "1.0")}};
    return p;
  }
  // If the start is refused, the operation is not run and the result is false.
  bool Search(const char* password = "") {
    return Start([&](TransferEngine& t) { return t.TransferStartSearch(password); }) &&
           RunOperation();
  }
  // Returns nothing when the product list has no record for the address.
  std::optional<ProductRecord> Listed(std::uint32_t address) {
    ProductRecord r;
    if (!c_->Products.ProductListFind(address, r)) return std::nullopt;
    return r;
  }
  // Counts the local files whose first header field equals `name` exactly. The tests use it to
  // prove that a fetched file replaced none of these.
  int FilesNamed(const char* name) {
    int n = 0;
    for (int i = 0; i < c_->Fs.FsFileCount(); ++i) {
      std::array<char, 32> field{};
      c_->Fs.FsGetHeaderField(i, 0, field);
      if (std::strcmp(field.data(), name) == 0) ++n;
    }
    return n;
  }
};

TEST_F(SearchTest, ANewLocomotiveIsFoundItsPictureFetchedAndItIsAdded) {
  Controller& c = StartWorld();
  FileProduct& p = NewProduct(kProduct);
  ASSERT_TRUE(Search()) << Status();
  EXPECT_FALSE(Failed()) << Status();
  EXPECT_STREQ(T().SearchText.data(), "Finished.");

  const auto record = Listed(kProduct);
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->PictureName.data(), "PIC Blue");
  EXPECT_EQ(record->ModelText(), "VD-3S");
  const int picture = c.Fs.FsFindFile("PIC Blue");
  ASSERT_GE(picture, 0);
  EXPECT_EQ(LocalBytes(picture), p.files[0].bytes);
  EXPECT_EQ(di1_->Channel(), ControllerChannel);
  EXPECT_EQ(c.SystemMode, kModeNormal);

  // Found again: it is listed now, so it is asked to keep quiet.
  const std::size_t heardBefore = p.heardCodes.size();
  ASSERT_TRUE(Search());
  EXPECT_NE(T().TransferFlags & TRANSFER_NO_NEW_PRODUCT, 0);
  EXPECT_STREQ(T().SearchText.data(), "No Products Found");
  // A listed product is asked to stop answering searches, and the search then reports that it
  // found nothing new.
  EXPECT_EQ(p.heardCodes[heardBefore], COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT);
}

TEST_F(SearchTest, APictureAlreadyHereIsNotFetched) {
  StartWorld();
  FileProduct& p = NewProduct(kProduct);
  // Lets the file system finish its pending work before the picture is stored locally.
  c_->Fs.FsServiceUntilIdle();
  ASSERT_EQ(StoreFile(c_->Fs, PictureFile("PIC Blue", "1.0")), kFsOk);
  ASSERT_TRUE(Search());
  EXPECT_TRUE(Listed(kProduct).has_value());
  // With a matching picture already stored, the search asks for no file id and never changes
  // channel.
  EXPECT_EQ(CountCode(p, COMMAND_FILE_IO_GET_FILE_ID), 0);
  EXPECT_EQ(CountCode(p, COMMAND_SET_RF_CHANNEL), 0);
}

TEST_F(SearchTest, RepeatersTakeTheFirstFreeOfTheFirstTwoPlaces) {
  Controller& c = StartWorld();
  // Place 1 is taken in advance and place 0 is free, so the first repeater must land in place 0.
  c.Products.RepeaterList = {0, 0x0BAD, 0, 0};
  FileProduct& first = NewProduct(kProduct);
  first.capabilities = CAPABILITY_REPEATER;
  ASSERT_TRUE(Search());
  EXPECT_EQ(c.Products.RepeaterList[0], kProduct);
  EXPECT_EQ(c.Radio->Engine.Routes().count, 1 + 2 + 2) << "routes through both repeaters";

  FileProduct& second = NewProduct(kOtherProduct, "PIC Two");
  second.capabilities = CAPABILITY_REPEATER;
  ASSERT_TRUE(Search());
  EXPECT_TRUE(Listed(kOtherProduct).has_value());
  // The second repeater finds both of the first two places taken. It is still listed, but it is
  // not put in the third place.
  EXPECT_EQ(c.Products.RepeaterList[2], 0u) << "the third and fourth places are the user's";
}

TEST_F(SearchTest, AProductOfAnUnknownKindIsNamedButNotAdded) {
  StartWorld();
  FileProduct& p = NewProduct(kProduct);
  // A kind the controller does not know leads to a "not recognised" text instead of a product
  // record.
  p.kind = 9;
  p.model = "QQ-9";
  ASSERT_TRUE(Search());
  // The page shows 25 characters.
  EXPECT_STREQ(T().SearchText.data(), "Product: QQ-9 Not Recogni");
  EXPECT_NE(T().TransferFlags & TRANSFER_NOT_RECOGNISED, 0);
  EXPECT_FALSE(Listed(kProduct).has_value());
}

TEST_F(SearchTest, ALongModelNameIsCutToTheSearchText) {
  StartWorld();
  FileProduct& p = NewProduct(kProduct);
  p.model = std::string(31, 'M');
  p.kind = 9;
  ASSERT_TRUE(Search());
  // "Product: " is 9 characters and 16 M's fill the text to 25. The rest of the 31-character model
  // is cut off.
  EXPECT_EQ(std::string(T().SearchText.data()), "Product: " + std::string(16, 'M'));
  EXPECT_EQ(T().SearchText.back(), '\0');
}

// Each case gives the fetched file a header that is not the picture the product named: a
// configuration name, the product list name, or the right name with version "2". In every case
// nothing is stored, and the product is added with "NotRecognized".
TEST_F(SearchTest, AFetchedFileIsKeptOnlyAsThePictureTheProductNamed) {
  struct Case {
    const char* headerName;
    const char* version;
  };
  Controller& c = StartWorld();
  std::uint32_t address = kProduct;
  for (const Case& k :
       {Case{"ZK-2 Configuration", "1.0"}, Case{"Product List", "1.0"}, Case{"PIC Odd", "2"}}) {
    SCOPED_TRACE(k.headerName);
    const int configurations = FilesNamed("ZK-2 Configuration");
    const int lists = FilesNamed("Product List");
    FileProduct& p = NewProduct(++address, "PIC Odd");
    p.files[0].bytes = PictureFile(k.headerName, k.version);
    ASSERT_TRUE(Search());
    EXPECT_FALSE(Failed()) << Status();
    const auto record = Listed(address);
    ASSERT_TRUE(record.has_value());
    EXPECT_STREQ(record->PictureName.data(), "NotRecognized");
    // The counts must not change, so a fetched file can never add to or replace the configuration
    // or the product list.
    EXPECT_EQ(FilesNamed("ZK-2 Configuration"), configurations);
    EXPECT_EQ(FilesNamed("Product List"), lists);
    EXPECT_EQ(c.Fs.FsFindFile("PIC Odd"), -1);
  }
}

// With no files at all, the product is still listed, only with the fallback picture name.
TEST_F(SearchTest, AProductWithoutThePictureIsAddedAsNotRecognised) {
  StartWorld();
  FileProduct& p = NewProduct(kProduct);
  p.files.clear();
  ASSERT_TRUE(Search());
  const auto record = Listed(kProduct);
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->PictureName.data(), "NotRecognized");
}

}  // namespace
}  // namespace zk::test
