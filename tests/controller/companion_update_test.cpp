#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "core/bytes.h"
#include "platform/local_network.h"
#include "platform/udp_socket.h"
#include "radio/rf_commands.h"
#include "virtual/companion_server.h"

namespace zk::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kLongestUpdateMs = 60'000;

// The bytes of a file in the controller's file system; empty when absent.
std::vector<std::uint8_t> FileBytes(const FileSystem& fs, const char* name) {
  const int index = fs.FsFindFile(name);
  if (index < 0) return {};
  std::vector<std::uint8_t> bytes(fs.FsFileLength(index));
  fs.FsReadFile(index, 0, bytes);
  return bytes;
}

int Copies(const FileSystem& fs, const char* name) {
  int copies = 0;
  for (int i = 0; i < fs.FsFileCount(); ++i) {
    std::array<char, 32> field{};
    if (fs.FsGetHeaderField(i, 0, field) > 0 && std::string(field.data()) == name) ++copies;
  }
  return copies;
}

// A controller whose USB connection reaches a companion on this machine's
// loopback address, on ports of its own so that tests can run side by side.
class CompanionUpdateTest : public ControllerFixture {
 protected:
  CompanionUpdateTest() { EXPECT_TRUE(companionSocket_.Open(0)); }

  void StartLinked() {
    owned_ = std::make_unique<Controller>(ControllerServices{
        .host = host_,
        .instanceGuard = guard_,
        .storageFile = storage_,
        .diskFiles = disk_,
        .localNetwork = &network_,
        .companionPorts = {.transmit = companionSocket_.LocalPort(), .receive = 0}});
    c_ = owned_.get();
    ASSERT_EQ(c_->ControllerInit(), StartResult::kStarted);
    RunMs(100);
  }
  void Serve(std::vector<UpdateFile> files, std::optional<UpdateAccount> account = {}) {
    server_.emplace(companionSocket_, std::move(files), std::move(account),
                    c_->Companion.ReceivePort());
    server_->log = [this](const std::string& line) { log_.push_back(line); };
  }
  // Main-loop passes with the companion answering between them, until
  // `done` or the update's longest time.
  template <typename Done>
  void RunUntil(Done done) {
    const std::uint64_t end = c_->Clock.Milliseconds() + kLongestUpdateMs;
    while (!done() && c_->Clock.Milliseconds() < end) {
      c_->MainLoopPass();
      if (server_) server_->Receive(0);
      std::this_thread::sleep_for(20us);
    }
  }
  void RunUpdateToItsEnd() {
    RunUntil([&] { return !c_->Transfers.TransferRunning() && !c_->Update.running; });
  }

  SystemLocalNetwork network_;
  UdpSocket companionSocket_;
  std::optional<CompanionServer> server_;
  std::vector<std::string> log_;
};

UpdateFile Notes(const char* text) {
  const std::string body = text;
  return {"ZK-2 Update Notes",
          WithHeader("ZK-2 Update Notes", "Update", "1",
                     std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()))};
}

// The update-required screen brings the missing layout back from the
// companion and the controller starts normally.
TEST_F(CompanionUpdateTest, TheUpdateRequiredStartCompletesThroughTheCompanion) {
  StartLinked();
  const std::vector<std::uint8_t> tools = FileBytes(c_->Fs, "KE PageTools");
  ASSERT_FALSE(tools.empty());
  WriteStorageFile("ZK-2 Update Notes", "Update", "1", std::vector<std::uint8_t>(10, 'o'));
  ASSERT_EQ(c_->Fs.FsDeleteFile(c_->Fs.FsFindFile("KE PageTools")), kFsOk);
  c_->Fs.FsServiceUntilIdle();
  ASSERT_TRUE(c_->SaveStorageImage());
  owned_.reset();
  StartLinked();
  ASSERT_EQ(c_->SystemMode, kModeUpdateRequired);

  std::vector<std::uint8_t> big(3000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  const UpdateFile notes = Notes("the new notes");
  Serve({{"KE PageTools", tools}, notes, {"Big", WithHeader("Big", "Update", "1", big)}});
  Press(160, 100);
  ASSERT_TRUE(c_->Update.running);
  RunUpdateToItsEnd();

  EXPECT_EQ(c_->SystemMode, kModeNormal);
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(c_->Transfers.SoftwareUpdateStatus, 4);
  EXPECT_EQ(c_->Transfers.UpdateProgress, 100);
  EXPECT_EQ(FileBytes(c_->Fs, "KE PageTools"), tools);
  EXPECT_EQ(FileBytes(c_->Fs, "ZK-2 Update Notes"), notes.bytes);
  EXPECT_EQ(Copies(c_->Fs, "ZK-2 Update Notes"), 1);
  EXPECT_EQ(FileBytes(c_->Fs, "Big").size(), WithHeader("Big", "Update", "1", big).size());
  // The bars show the whole update done.
  EXPECT_EQ(c_->Update.shown[1], 100);
  // Every request is one line, and the account is none of them.
  EXPECT_FALSE(log_.empty());
  RunMs(200);
  EXPECT_NE(Page(), kPageNone);
}

// With no companion: four sends 4000 ms apart, "No Response from USB!", the
// link set up again, and the screen ready for another try.
TEST_F(CompanionUpdateTest, WithoutTheCompanionTheScreenCanStartAgain) {
  StartLinked();
  ASSERT_EQ(c_->Fs.FsDeleteFile(c_->Fs.FsFindFile("KE PageTools")), kFsOk);
  c_->Fs.FsServiceUntilIdle();
  ASSERT_TRUE(c_->SaveStorageImage());
  owned_.reset();
  StartLinked();
  ASSERT_EQ(c_->SystemMode, kModeUpdateRequired);

  Press(160, 100);
  const std::uint64_t started = c_->Clock.Milliseconds();
  RunUpdateToItsEnd();
  const std::uint64_t took = c_->Clock.Milliseconds() - started;
  EXPECT_GE(took, 16'000u);
  EXPECT_LT(took, 16'500u);
  EXPECT_STREQ(c_->Transfers.TransferStatusText.data(), "No Response from USB!");
  EXPECT_EQ(c_->Transfers.CompanionResends(), 3u);
  EXPECT_EQ(c_->SystemMode, kModeUpdateRequired);
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_TRUE(c_->Companion.Running());

  // The companion is there now; the same screen starts a new attempt and
  // the new link hears its replies.
  Serve({Notes("notes")});
  Press(160, 100);
  EXPECT_TRUE(c_->Update.running);
  RunUpdateToItsEnd();
  EXPECT_EQ(c_->SystemMode, kModeNormal);
  EXPECT_FALSE(FileBytes(c_->Fs, "ZK-2 Update Notes").empty());
}

TEST_F(CompanionUpdateTest, AnAccountTheCompanionRefusesEndsTheUpdate) {
  struct Case {
    const char* user;
    const char* password;
    const char* failure;
  };
  StartLinked();
  for (const Case& c : {Case{"", "", "Bad User Name"}, Case{"engineer", "wrong", "Bad Password"},
                        Case{"engineer", "s3cret", ""}}) {
    Serve({Notes("notes")}, UpdateAccount{"engineer", "s3cret"});
    log_.clear();
    TransferEngine& t = c_->Transfers;
    t.UpdateUserName = {};
    t.UpdatePassword = {};
    CopyText(t.UpdateUserName, c.user);
    CopyText(t.UpdatePassword, c.password);
    ASSERT_EQ(t.TransferEnterFileMode(), 1);
    ASSERT_EQ(t.TransferStartControllerUpdate(), 1);
    RunUntil([&] { return !t.TransferRunning(); });
    EXPECT_STREQ(t.TransferStatusText.data(), c.failure) << c.user;
    EXPECT_EQ((t.TransferFlags & TRANSFER_FAILED) != 0, *c.failure != '\0');
    for (const std::string& line : log_) {
      EXPECT_EQ(line.find("s3cret"), std::string::npos);
      EXPECT_EQ(line.find("engineer"), std::string::npos);
    }
  }
}

// A companion that garbles every reply: each bad checksum uses up a resend.
TEST_F(CompanionUpdateTest, EndlessBadChecksumsUseUpTheResends) {
  StartLinked();
  TransferEngine& t = c_->Transfers;
  ASSERT_EQ(t.TransferEnterFileMode(), 1);
  ASSERT_EQ(t.TransferStartControllerUpdate(), 1);
  const std::uint64_t started = c_->Clock.Milliseconds();
  std::array<std::uint8_t, 300> buffer{};
  int answered = 0;
  while (t.TransferRunning() && c_->Clock.Milliseconds() - started < kLongestUpdateMs) {
    c_->MainLoopPass();
    DatagramPeer from;
    if (companionSocket_.Receive(buffer, from, 0)) {
      const std::vector<std::uint8_t> garbled = {0x81, 0x74, 0x23, 0x91, 1, 0, 0x77};
      companionSocket_.Send({from.address, c_->Companion.ReceivePort()}, garbled);
      ++answered;
    }
    std::this_thread::sleep_for(20us);
  }
  EXPECT_STREQ(t.TransferStatusText.data(), "No Response from USB!");
  EXPECT_EQ(answered, 4);
  // Well before a single reply timeout: the bad replies did the counting.
  EXPECT_LT(c_->Clock.Milliseconds() - started, 4000u);
}

// Good replies that the state waiting for them does not act on: the wait
// stays armed, so the request goes again and the resends run out.
TEST_F(CompanionUpdateTest, RepliesTheUpdateDoesNotActOnUseUpTheResends) {
  struct Case {
    const char* what;
    // [ack][data] to the account and to every later request; checksum added.
    std::vector<std::uint8_t> files;
    std::vector<std::uint8_t> later;
  };
  StartLinked();
  TransferEngine& t = c_->Transfers;
  for (const Case& c : {Case{"the account NAKed", {0}, {0}}, Case{"an unknown status", {1}, {1, 7}},
                        Case{"a status without data", {1}, {1}}}) {
    ASSERT_EQ(t.TransferEnterFileMode(), 1);
    ASSERT_EQ(t.TransferStartControllerUpdate(), 1);
    const std::uint32_t resends = t.CompanionResends();
    const std::uint64_t started = c_->Clock.Milliseconds();
    std::array<std::uint8_t, 300> buffer{};
    while (t.TransferRunning() && c_->Clock.Milliseconds() - started < kLongestUpdateMs) {
      c_->MainLoopPass();
      DatagramPeer from;
      const std::optional<std::size_t> length = companionSocket_.Receive(buffer, from, 0);
      if (length && *length > 4) {
        std::vector<std::uint8_t> reply = {0x81, 0x74, 0x23, 0x91};
        std::uint8_t sum = 0;
        for (const std::uint8_t b : buffer[4] == INTERNET_GET_FILES ? c.files : c.later) {
          reply.push_back(b);
          sum = static_cast<std::uint8_t>(sum + b);
        }
        reply.push_back(sum);
        companionSocket_.Send({from.address, c_->Companion.ReceivePort()}, reply);
      }
      std::this_thread::sleep_for(20us);
    }
    EXPECT_STREQ(t.TransferStatusText.data(), "No Response from USB!") << c.what;
    EXPECT_EQ(t.CompanionResends() - resends, 3u) << c.what;
    RunMs(100);
  }
}

// The demo update set that zk-companion serves by default: the help one
// revision on takes the place of the controller's own.
TEST_F(CompanionUpdateTest, TheDemoUpdateSetBringsANewerHelpFile) {
  StartLinked();
  std::string error;
  std::vector<UpdateFile> files =
      ReadUpdateFolder(ResourceFolder().parent_path() / "update", error);
  ASSERT_EQ(error, "");
  Serve(std::move(files));
  TransferEngine& t = c_->Transfers;
  ASSERT_EQ(t.TransferEnterFileMode(), 1);
  ASSERT_EQ(t.TransferStartControllerUpdate(), 1);
  RunUntil([&] { return !t.TransferRunning(); });
  EXPECT_EQ(t.SoftwareUpdateStatus, 4) << t.TransferStatusText.data();
  std::array<char, 8> version{};
  c_->Fs.FsGetHeaderField(c_->Fs.FsFindFile("KE Help"), 3, version);
  EXPECT_STREQ(version.data(), "1.1");
  EXPECT_EQ(Copies(c_->Fs, "KE Help"), 1);
}

// zk-companion refuses to serve a page layout or help file that does not
// load as one, naming it; other files are still wrapped under their names.
TEST(UpdateFolder, ALayoutOrHelpThatDoesNotLoadIsRefusedByName) {
  TempFolder folder;
  std::vector<char> junk(3000);
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 29 + 1);
  const auto write = [&](const char* name) {
    std::ofstream(folder.path() / name, std::ios::binary).write(junk.data(), junk.size());
  };
  write("notes.bin");
  write("KE Loco.img");
  std::string error;
  std::vector<UpdateFile> files = ReadUpdateFolder(folder.path(), error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].name, "notes");

  for (const auto& [name, kind] :
       {std::pair{"KE PageMain.rsc", "page layout"}, std::pair{"KE Help.rsc", "help file"}}) {
    write(name);
    files = ReadUpdateFolder(folder.path(), error);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(error, std::string(name) + " does not load as a " + kind + " of the controller");
    std::filesystem::remove(folder.path() / name);
  }
}

// A page layout or help file whose new copy does not load would leave pages
// without buttons and no way back to Tools: the controller keeps its old
// copy and the update ends with a word. The companion refuses such files;
// this one serves them as they come.
TEST_F(CompanionUpdateTest, ANewLayoutOrHelpThatDoesNotLoadLeavesTheOldCopy) {
  StartLinked();
  std::vector<std::uint8_t> junk(2000);
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 13 + 5);
  for (const char* name : {"KE PageMain", "KE Help"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> old = FileBytes(c_->Fs, name);
    ASSERT_FALSE(old.empty());
    Serve({Notes("notes"), {name, WithHeader(name, "Update", "1.0", junk)}});
    TransferEngine& t = c_->Transfers;
    ASSERT_EQ(t.TransferEnterFileMode(), 1);
    ASSERT_EQ(t.TransferStartControllerUpdate(), 1);
    RunUntil([&] { return !t.TransferRunning(); });
    EXPECT_STREQ(t.TransferStatusText.data(), "File Verify Failed");
    EXPECT_EQ(FileBytes(c_->Fs, name), old);
    EXPECT_EQ(Copies(c_->Fs, name), 1);
    RunMs(100);
  }
  // The main page still has its buttons.
  c_->Pages.RequestedPage = kPageMain;
  RunMs(200);
  EXPECT_TRUE(Drawn(Record("KE PageMain", 10)));
}

// Page 33: the update runs from the page, the files land and a program of
// the running version ends quietly in "Ready"; another version without its
// installer is "Program not found!".
TEST_F(CompanionUpdateTest, ThePageUpdatesTheControllerFromTheCompanion) {
  StartLinked();
  ASSERT_EQ(c_->SystemMode, kModeNormal);
  c_->Pages.RequestedPage = kPageSoftwareUpdate1;
  RunMs(200);
  ASSERT_EQ(Page(), kPageSoftwareUpdate1);
  const Widget update = Record("KE PageSoftwareUpdate1", 4);
  const Widget back = Record("KE PageSoftwareUpdate1", 2);
  ASSERT_TRUE(Drawn(back));

  c_->BatteryLevel = 20;
  TapButton("KE PageSoftwareUpdate1", 4);
  EXPECT_EQ(c_->Transfers.SoftwareUpdateStatus, 0);
  EXPECT_EQ(Page(), kPageInformation);
  c_->BatteryLevel = 100;
  c_->Pages.RequestedPage = kPageSoftwareUpdate1;
  RunMs(200);

  const UpdateFile notes = Notes("page notes");
  const std::vector<std::uint8_t> body(500, 'p');
  Serve({notes, {"PR2392", WithHeader("PR2392", "Program", "2.54", body)}});
  Tap(update.x + update.width / 2, update.y + update.height / 2);
  EXPECT_EQ(c_->SystemMode, kModeRadioOperation);
  EXPECT_FALSE(Drawn(back));
  RunUntil([&] { return c_->Transfers.SoftwareUpdateStatus == 0; });
  RunMs(200);
  EXPECT_EQ(c_->SystemMode, kModeNormal);
  EXPECT_EQ(Page(), kPageSoftwareUpdate1);
  EXPECT_TRUE(Drawn(back));
  EXPECT_EQ(FileBytes(c_->Fs, "ZK-2 Update Notes"), notes.bytes);

  Serve({{"PR2392", WithHeader("PR2392", "Program", "2.60", body)}});
  Tap(update.x + update.width / 2, update.y + update.height / 2);
  RunUntil([&] { return c_->Transfers.SoftwareUpdateStatus == 0; });
  RunMs(200);
  EXPECT_EQ(Page(), kPageInformation);
}

// Page 33 while the files come in: the status says so and both bars show
// how far the update has got.
TEST_F(CompanionUpdateTest, ThePageShowsTheFilesBeingCopied) {
  StartLinked();
  c_->Pages.RequestedPage = kPageSoftwareUpdate1;
  RunMs(200);
  ASSERT_EQ(Page(), kPageSoftwareUpdate1);
  const char* layout = "KE PageSoftwareUpdate1";
  const Widget status = Record(layout, 1, true);
  const Widget fileBar = Record(layout, 0, true, true);
  const Widget overallBar = Record(layout, 1, true, true);
  const auto started = [&](const Widget& bar) {
    return Pixel(bar.x, bar.y + bar.height / 2) == Colour(bar.foreground);
  };

  const std::vector<std::uint8_t> small(8000, 's');
  const std::vector<std::uint8_t> big(40000, 'b');
  Serve({{"Small", WithHeader("Small", "Update", "1", small)},
         {"Big", WithHeader("Big", "Update", "1", big)}});
  TapButton(layout, 4);
  TransferEngine& t = c_->Transfers;
  ASSERT_EQ(t.SoftwareUpdateStatus, 1);
  EXPECT_TRUE(LabelShows(status, "Waiting for Internet"));
  EXPECT_FALSE(started(fileBar));

  RunUntil([&] { return t.UpdateProgress > 0 && t.TransferProgress >= 20; });
  const std::uint64_t later = c_->Clock.Milliseconds() + 150;
  RunUntil([&] { return c_->Clock.Milliseconds() >= later; });
  ASSERT_EQ(t.SoftwareUpdateStatus, 2) << "still copying the second file";
  EXPECT_TRUE(LabelShows(status, "Copying Files"));
  EXPECT_TRUE(started(fileBar));
  EXPECT_TRUE(started(overallBar));

  RunUntil([&] { return t.SoftwareUpdateStatus == 0; });
  RunMs(200);
  EXPECT_TRUE(LabelShows(status, "Ready"));
}

}  // namespace
}  // namespace zk::test
