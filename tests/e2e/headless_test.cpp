/*
 * End-to-end tests that run the built zk-simulator headless and feed it a script on standard
 * input, through test::RunProgram or a test::ChildProcess. Each test then checks what the run left
 * behind: exit status, standard-error text, PNG screenshots, JSON layout states, and files in the
 * data folder. Every test gets a fresh temporary folder from the HeadlessRun fixture, whose
 * helpers build the command line and the paths the program is expected to write under --data-dir.
 * Several tests run the program more than once on the same folder, so a later run sees what an
 * earlier one left. Two tests run a second process at the same time: a first instance of the
 * simulator, or zk-companion.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "e2e/child_process.h"
#include "platform/file_storage.h"
#include "platform/udp_socket.h"
#include "storage/file_system.h"
#include "support/fakes.h"
#include "virtual/layout_file.h"

namespace zk {
namespace {

using namespace std::chrono_literals;

// Compared whole, plus a trailing newline, with the second instance's standard error; any change
// in the program's wording breaks the SecondInstance test.
constexpr const char* kSecondInstanceText =
    "Message: Only one instance of this program is allowed to run at a time - Program already "
    "running!";

// Width and height from a PNG's header; zeros when it is not a PNG.
std::pair<int, int> PngSize(const std::filesystem::path& file) {
  const std::string bytes = test::ReadText(file);
  // A PNG has one signature byte before "PNG", and the IHDR width and height sit big-endian at
  // byte offsets 16 and 20, so 24 bytes is the shortest input that holds both.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    int v = 0;
    // Big-endian accumulate: the bytes 00 00 01 90 give ((0<<8|0)<<8|1)<<8|0x90 = 400.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

class HeadlessRun : public testing::Test {
 protected:
  // Passed as --data-dir; the program is expected to create its own two nested folders below it,
  // which DataFolder spells out.
  std::filesystem::path DataRoot() const { return folder_.path() / "data"; }
  std::filesystem::path DataFolder() const {
    return DataRoot() / "Kelvane Engineering" / "Travorin ZK Simulator";
  }
  std::filesystem::path StorageFile() const { return DataFolder() / "ZK Simulator Storage"; }
  std::filesystem::path File(const char* name) const { return folder_.path() / name; }

  // "--script -" makes the program read its script from standard input, which RunProgram writes.
  // Element 3 is that "-", which one test replaces with a folder path.
  std::vector<std::string> Command(const char* layout = nullptr) const {
    std::vector<std::string> command{(test::BuildBin() / "zk-simulator").string(),
                                     "--headless",
                                     "--script",
                                     "-",
                                     "--data-dir",
                                     DataRoot().string()};
    if (layout != nullptr) command.insert(command.end(), {"--layout", layout});
    return command;
  }
  // Standard error goes to a file in the temporary folder. The result is the exit status, or -1
  // when the program outlives RunProgram's default 60-second timeout.
  int Run(std::string_view script, const char* errorFile = "stderr.txt",
          const char* layout = nullptr) {
    return test::RunProgram(Command(layout), script, File(errorFile));
  }

  test::TempFolder folder_;
};

TEST_F(HeadlessRun, ScriptDrivesTheControllerAndOnlyCloseSaves) {
  const std::string script =
      "# a touch on the start page\n"
      "wait 500\n"
      "press 200 240\n"
      "wait 50\n"
      "release 200 240\n"
      "wheel 3\n"
      "wait 500\n"
      "screenshot " +
      File("window.png").string() +
      "\n"
      "screen " +
      File("screen.png").string() +
      "\n"
      "close\n";
  // On failure the program's standard error is printed, so a crash or refusal explains itself.
  ASSERT_EQ(Run(script), 0) << test::ReadText(File("stderr.txt"));
  // The window is 400x670, while the screen command captures only the 320x240 controller screen.
  EXPECT_EQ(PngSize(File("window.png")), std::make_pair(400, 670));
  EXPECT_EQ(PngSize(File("screen.png")), std::make_pair(320, 240));
  ASSERT_TRUE(std::filesystem::exists(StorageFile()));
  // The storage file is written at its full 32'768'000 bytes on the first close.
  EXPECT_EQ(std::filesystem::file_size(StorageFile()), 32'768'000u);

  // A script that ends without close leaves the storage file as it was.
  const auto saved = std::filesystem::last_write_time(StorageFile());
  // Without this pause, a rewrite could land within the file system's timestamp granularity and
  // look unchanged.
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(Run("wait 100\n"), 0);
  EXPECT_EQ(std::filesystem::last_write_time(StorageFile()), saved);
}

// A run that imports an upload and ends without saving (as a crash would)
// must not lose the file: the next start puts it back into the upload folder.
TEST_F(HeadlessRun, AnUploadImportedByARunThatNeverSavedComesBack) {
  // This first run only creates the data folder and storage, so the later runs start from a saved
  // state.
  ASSERT_EQ(Run("close\n"), 0) << test::ReadText(File("stderr.txt"));
  const std::filesystem::path upload = DataFolder() / "Upload" / "Note.dat";
  const std::filesystem::path kept =
      DataFolder() / "Upload" / "Imported - kept until saved" / "Note.dat";
  const std::vector<std::uint8_t> note = test::WithHeader("Note", "Data", "1", {});
  std::filesystem::create_directories(upload.parent_path());
  std::ofstream(upload, std::ios::binary)
      .write(reinterpret_cast<const char*>(note.data()), static_cast<std::streamsize>(note.size()));
  // In window coordinates, this touch is expected to hit the upload button. There is no close, so
  // this run never saves.
  const std::string pressUpload = "press 30 630\nrelease 30 630\nwait 50\n";

  ASSERT_EQ(Run(pressUpload), 0) << test::ReadText(File("stderr.txt"));
  // After the unsaved run, the upload has left the upload folder and sits in the keep-until-saved
  // folder.
  EXPECT_FALSE(std::filesystem::exists(upload));
  EXPECT_TRUE(std::filesystem::exists(kept));

  // The next start finds the kept copy and moves it back, then removes the keep folder.
  ASSERT_EQ(Run("close\n"), 0) << test::ReadText(File("stderr.txt"));
  EXPECT_TRUE(std::filesystem::exists(upload));
  EXPECT_FALSE(std::filesystem::exists(kept.parent_path()));

  // This time the import is followed by a save: the upload is consumed and nothing is kept for a
  // later start.
  ASSERT_EQ(Run(pressUpload + "close\n"), 0) << test::ReadText(File("stderr.txt"));
  EXPECT_FALSE(std::filesystem::exists(upload));
  EXPECT_FALSE(std::filesystem::exists(kept.parent_path()));
}

TEST_F(HeadlessRun, ABadLineStopsTheRunNamingTheLine) {
  EXPECT_EQ(Run("wait 10\n\n# comment\nfly 1 2\nclose\n"), 1);
  const std::string errors = test::ReadText(File("stderr.txt"));
  EXPECT_NE(errors.find("script line 4: unknown command \"fly\""), std::string::npos) << errors;
  // The bad line stops the run before its close, so nothing is saved.
  EXPECT_FALSE(std::filesystem::exists(StorageFile()));
}

TEST_F(HeadlessRun, AFolderGivenAsTheScriptIsRefusedBeforeAnythingStarts) {
  std::vector<std::string> command = Command();
  // Replaces the "-" after --script.
  command[3] = folder_.path().string();
  // Status 2 is a start refused before the program runs. The data root must not exist, so the
  // check happens before any folder is made.
  EXPECT_EQ(test::RunProgram(command, "", File("stderr.txt")), 2);
  EXPECT_EQ(test::ReadText(File("stderr.txt")), "zk-simulator: cannot read the script " +
                                                    folder_.path().string() + ": it is a folder\n");
  EXPECT_FALSE(std::filesystem::exists(DataRoot()));
}

TEST_F(HeadlessRun, RadioLogIsOwnerOnlyAndOneThatCannotBeWrittenStopsTheStart) {
  std::vector<std::string> command = Command();
  command.insert(command.end(), {"--radio-log", File("radio.log").string()});
  ASSERT_EQ(test::RunProgram(command, "wait 100\n", File("stderr.txt")), 0)
      << test::ReadText(File("stderr.txt"));
  // The permission bits are checked with stat and masked to 0777 to drop the file-type bits.
  struct stat st {};
  ASSERT_EQ(::stat(File("radio.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The log path now points into a folder that does not exist.
  command.back() = (folder_.path() / "missing" / "radio.log").string();
  // Even with close in the script, an unwritable log refuses the start with status 2, and no
  // storage file appears.
  EXPECT_EQ(test::RunProgram(command, "close\n", File("stderr.txt")), 2);
  EXPECT_NE(test::ReadText(File("stderr.txt")).find("cannot write the radio log"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(StorageFile()));
}

TEST_F(HeadlessRun, SecondInstanceShowsTheMessageAndTouchesNothing) {
  // A saved storage file is needed so the second instance can be shown to leave its bytes and
  // timestamp alone.
  ASSERT_EQ(Run("close\n"), 0) << test::ReadText(File("stderr.txt"));
  const std::string stored = test::ReadText(StorageFile());
  const auto storedTime = std::filesystem::last_write_time(StorageFile());

  // With its input pipe still open, the first instance keeps waiting for script lines, and so it
  // stays running.
  test::ChildProcess first(Command(), {}, File("first.txt"));
  ASSERT_TRUE(first.Started());
  first.Write("screen " + File("ready.png").string() + "\n");
  // The screenshot appears only once the first instance is executing its script. Polling up to
  // 3000 times 10 ms gives it 30 seconds.
  for (int i = 0; i < 3000 && !std::filesystem::exists(File("ready.png")); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(File("ready.png"))) << test::ReadText(File("first.txt"));

  // An upload waiting for the first copy's upload button.
  std::filesystem::create_directories(DataFolder() / "Upload");
  // An upload that the second instance must not import.
  const std::filesystem::path upload = DataFolder() / "Upload" / "waiting.img";
  { std::ofstream(upload) << "upload"; }

  std::this_thread::sleep_for(20ms);
  // Exit status 3 is the second-instance refusal.
  EXPECT_EQ(Run("wait 100\nclose\n", "second.txt"), 3);
  EXPECT_EQ(test::ReadText(File("second.txt")), std::string(kSecondInstanceText) + "\n");
  EXPECT_EQ(std::filesystem::last_write_time(StorageFile()), storedTime);
  EXPECT_TRUE(test::ReadText(StorageFile()) == stored);
  EXPECT_TRUE(std::filesystem::exists(upload));

  // Closing the pipe ends the first instance's script. It then exits with status 0 within 30
  // seconds.
  first.CloseInput();
  EXPECT_EQ(first.Wait(30s), 0);
}

TEST_F(HeadlessRun, OnTheDemoLayoutLayoutStateListsTheDemosProducts) {
  const std::string script = "wait 1000\nlayout-state " + File("state.json").string() + "\nclose\n";
  ASSERT_EQ(Run(script, "stderr.txt", "demo"), 0) << test::ReadText(File("stderr.txt"));
  // With no callback and exceptions off, bad JSON yields a discarded value instead of throwing.
  const auto state = nlohmann::json::parse(test::ReadText(File("state.json")), nullptr, false);
  ASSERT_FALSE(state.is_discarded()) << test::ReadText(File("state.json"));
  // timeMs of at least 1000 shows the wait advanced the controller's clock before the state was
  // written.
  EXPECT_GE(state["timeMs"].get<std::uint64_t>(), 1000u);

  std::string error;
  // Reads the same layout file the program loaded for "demo" and compares its products in order:
  // address, kind, model and name.
  const auto demo = ReadLayoutFile(test::BuildBin() / "virtual-layouts" / "demo.json", error);
  ASSERT_TRUE(demo) << error;
  const nlohmann::json& products = state["products"];
  ASSERT_EQ(products.size(), demo->products.size());
  for (std::size_t i = 0; i < products.size(); ++i) {
    EXPECT_EQ(products[i]["address"], demo->products[i].address);
    EXPECT_EQ(products[i]["kind"], demo->products[i].kind);
    EXPECT_EQ(products[i]["model"], demo->products[i].model);
    EXPECT_EQ(products[i]["name"], demo->products[i].name);
  }
}

TEST_F(HeadlessRun, AScriptSetsAFaultAndRestartsAProductOfTheLayout) {
  const std::string state = File("state.json").string();
  // Addresses may be written in hex or decimal: 13369345 is 0x00CC0001 (0xCC × 65536 + 1).
  const std::string script =
      "layout-set 0x00CC0001 faults.faultWord 5\n"
      "layout-set 13369345 readings.level 200\n"
      "layout-power-cycle 0x00AB0001\n"
      "layout-set 0x00AB0101 faults.faultWord 7\n"
      "layout-set 0x00AB0202 readings.activationTime 1500\n"
      "layout-power-cycle 0x00AB0201\n"
      "layout-set 0x00AB0202 busy 1\n"
      "layout-state " +
      state + "\nclose\n";
  ASSERT_EQ(Run(script, "stderr.txt", "demo"), 0) << test::ReadText(File("stderr.txt"));
  const auto products = nlohmann::json::parse(test::ReadText(state))["products"];
  // Finds the product by projecting each JSON entry to its address.
  const auto station = std::ranges::find(products, 0x00CC0001u, [](const nlohmann::json& p) {
    return p["address"].get<std::uint32_t>();
  });
  ASSERT_NE(station, products.end());
  EXPECT_EQ((*station)["faultWord"], 5);
  const auto at = [&products](std::uint32_t address) {
    return *std::ranges::find(products, address, [](const nlohmann::json& p) {
      return p["address"].get<std::uint32_t>();
    });
  };
  EXPECT_EQ(at(0x00AB0101)["faults"]["faultWord"], 7);
  EXPECT_EQ(at(0x00AB0202)["activationTime"], 1500);
  EXPECT_EQ(at(0x00AB0202)["busy"], true);
  // busy was set only on 0x00AB0202; 0x00AB0101 must still report false.
  EXPECT_EQ(at(0x00AB0101)["busy"], false);

  // A field the product does not have, or a value out of its range, stops the script.
  for (const char* line :
       {"layout-set 0x00CC0001 faults.voltage 1\n", "layout-set 0x00CC0001 readings.level 256\n",
        "layout-set 0x00CC00FF faults.faultWord 1\n",
        "layout-set 0x00AB0101 faults.faultWord 256\n",
        "layout-set 0x00AB0201 readings.percent 1\n", "layout-set 0x00AB0201 busy 2\n",
        "layout-power-cycle banana\n"}) {
    // Each bad line runs alone, followed by close, and must make the run fail with any nonzero
    // status.
    EXPECT_NE(Run(std::string(line) + "close\n", "stderr.txt", "demo"), 0) << line;
  }
}

// Through the pages alone, on the demo layout: the first locomotive's top
// speed is turned down and saved, survives the locomotive's power cycle,
// and the motor-current test runs to its result. Touches are in window
// coordinates; the screen starts at (40, 118).
TEST_F(HeadlessRun, OnTheDemoLayoutTuningIsSavedOnTheLocomotiveAndTheMotorTestEnds) {
  const std::string cycled = File("cycled.json").string();
  const std::string tested = File("tested.json").string();
  // Each tap presses, releases and then waits 600 ms of controller time so the page can respond.
  const auto tap = [](int x, int y) {
    return "press " + std::to_string(x) + " " + std::to_string(y) + "\nrelease " +
           std::to_string(x) + " " + std::to_string(y) + "\nwait 600\n";
  };
  // Two taps lead from the control page to the speed page.
  const std::string toSpeedPage = tap(340, 204) + tap(119, 163) + "wait 1000\n";
  const std::string script =
      "wait 500\n" + tap(200, 300) + "take-locomotive 0x00AB0001\nwait 3000\n" +
      tap(200, 326) +                                          // "Exit" on the buttons-read message
      toSpeedPage + tap(106, 207) + "wheel -20\nwait 800\n" +  // top speed, down
      tap(306, 330) +                                          // done
      tap(88, 339) + tap(180, 339) + "wait 4000\n" +           // back to setup, save
      "layout-power-cycle 0x00AB0001\nwait 3000\nlayout-state " + cycled + "\n" + tap(88, 339) +
      "wait 3000\n" + toSpeedPage +                   // the control page, then again
      tap(180, 339) + tap(106, 165) + tap(96, 326) +  // motor page, current, "Yes"
      tap(180, 339) + "wait 8000\nlayout-state " + tested + "\nclose\n";
  // The run must succeed for the state files to exist.
  ASSERT_EQ(Run(script, "stderr.txt", "demo"), 0) << test::ReadText(File("stderr.txt"));
  const auto locomotive = [](const std::string& file) {
    const auto products = nlohmann::json::parse(test::ReadText(file))["products"];
    return *std::ranges::find(products, 0x00AB0001u, [](const nlohmann::json& p) {
      return p["address"].get<std::uint32_t>();
    });
  };
  const nlohmann::json afterCycle = locomotive(cycled);
  // Entries 20 and 10 of the table are read after the power cycle, so they show what the
  // locomotive kept.
  EXPECT_EQ(afterCycle["speedTable"][20], 860);
  EXPECT_EQ(afterCycle["speedTable"][10], 430);
  const nlohmann::json afterTest = locomotive(tested);
  EXPECT_EQ(afterTest["motorCurrent"], 450);
  // The motor test reads the table back without changing it.
  EXPECT_EQ(afterTest["speedTable"], afterCycle["speedTable"]) << "read back, not changed";
}

TEST_F(HeadlessRun, TheResetButtonOpensAProductsPasswordResetWindowForAMinute) {
  const std::string open = File("open.json").string();
  const std::string closed = File("closed.json").string();
  // One state at 59 s, inside the minute, and one at 60 s, when the window has closed.
  const std::string script = "layout-press-reset 0x00AB0003\nwait 59000\nlayout-state " + open +
                             "\nwait 1000\nlayout-state " + closed + "\nclose\n";
  ASSERT_EQ(Run(script, "stderr.txt", "demo"), 0) << test::ReadText(File("stderr.txt"));
  const auto window = [](const std::string& file) {
    const nlohmann::json state = nlohmann::json::parse(test::ReadText(file));
    for (const nlohmann::json& product : state["products"]) {
      if (product["address"] == 0x00AB0003u) return product["resetWindow"].get<bool>();
    }
    // A product not found counts as no open window.
    return false;
  };
  EXPECT_TRUE(window(open));
  EXPECT_FALSE(window(closed));
  // layout-press-reset without an address is refused.
  EXPECT_NE(Run("layout-press-reset\nclose\n", "stderr.txt", "demo"), 0);
}

TEST_F(HeadlessRun, ARefusedLayoutStartsNothing) {
  const std::filesystem::path layout = File("garden.json");
  std::ofstream(layout) << R"({"products": [{"kind": 9, "model": "VD-2", "address": 1,
                                            "name": "Big Hook"}]})";
  // Kind 9 is refused at start with status 2.
  EXPECT_EQ(Run("close\n", "stderr.txt", layout.c_str()), 2);
  // rfind from position 0 returning 0 checks that standard error begins with this prefix.
  EXPECT_EQ(
      test::ReadText(File("stderr.txt"))
          .rfind("zk-simulator: " + layout.string() + ": products[0].kind: kind 9 is not one", 0),
      0u)
      << test::ReadText(File("stderr.txt"));
  // A refused layout leaves no data root behind.
  EXPECT_FALSE(std::filesystem::exists(DataRoot()));
}

TEST_F(HeadlessRun, AProgramWithoutItsResourceFilesSaysSoAndWritesNothing) {
  // The program alone, as a broken installation leaves it.
  const std::filesystem::path bare = folder_.path() / "bare";
  std::filesystem::create_directories(bare);
  // Only the executable is copied, none of the other files in BuildBin().
  std::filesystem::copy_file(test::BuildBin() / "zk-simulator", bare / "zk-simulator");
  std::vector<std::string> command = Command();
  command[0] = (bare / "zk-simulator").string();
  EXPECT_EQ(test::RunProgram(command, "wait 100\nclose\n", File("stderr.txt")), 2);
  const std::string errors = test::ReadText(File("stderr.txt"));
  EXPECT_NE(errors.find("zk-simulator: no resource files in " + DataFolder().string() + "\n"),
            std::string::npos)
      << errors;
  // Neither the RscLoaded file nor the storage may appear once resources are missing.
  EXPECT_FALSE(std::filesystem::exists(DataFolder() / "RscLoaded"));
  EXPECT_FALSE(std::filesystem::exists(StorageFile()));
}

// Two neighbouring loopback ports nothing holds: zk-companion's and the
// simulator's side of the companion link.
std::uint16_t FreePortPair() {
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    // Ports from 20000 to 59999, so port + 1 still fits in 16 bits. After 100 failed tries the
    // result is 0, which the caller asserts against.
    const auto port = static_cast<std::uint16_t>(20000 + random() % 40000);
    UdpSocket first;
    UdpSocket second;
    // Both ports must open, since the companion and the simulator each need one.
    if (first.Open(port) && second.Open(static_cast<std::uint16_t>(port + 1))) return port;
  }
  return 0;
}

// The version field of a file's header in a saved storage file; empty when
// the file is not there.
std::string StoredVersion(const std::filesystem::path& storage, const char* name) {
  // Opens the storage file read-side through the same file system layers the program uses. It
  // mounts and services until idle before the lookup.
  DiskStorageFile file(storage);
  StorageImage image(file);
  FileSystem fs(image);
  fs.FsMount();
  fs.FsServiceUntilIdle();
  std::array<char, 8> version{};
  const int index = fs.FsFindFile(name);
  // Header field 3 holds the version. A missing file or a zero return gives an empty string.
  if (index < 0 || fs.FsGetHeaderField(index, 3, version) == 0) return {};
  return version.data();
}

// The companion answers in the wall clock's time: a headless run on a
// virtual layout, whose waits would otherwise race ahead, keeps to the wall
// clock while the update runs, and the update completes.
TEST_F(HeadlessRun, AnUpdateThroughTheCompanionOnALayoutCompletes) {
  const std::uint16_t port = FreePortPair();
  ASSERT_NE(port, 0);
  const std::string portText = std::to_string(port);
  // The companion serves the update folder on `port` and replies to `port + 1`.
  test::ChildProcess companion({(test::BuildBin() / "zk-companion").string(), "--folder",
                                (test::BuildBin() / "update").string(), "--port", portText,
                                "--reply-port", std::to_string(port + 1)},
                               {}, File("companion.err"), File("companion.out"));
  ASSERT_TRUE(companion.Started());
  // Polls up to 5 seconds until the companion writes anything to standard output, which is taken
  // as its sign of readiness.
  for (int i = 0; i < 500 && test::ReadText(File("companion.out")).empty(); ++i) {
    std::this_thread::sleep_for(10ms);
  }

  std::vector<std::string> command = Command("demo");
  command.insert(command.end(), {"--companion-port", portText});
  // Start page, main page, Tools, Software Update, Update.
  const std::string script =
      "wait 500\npress 200 240\nwait 50\nrelease 200 240\nwait 500\n"
      "press 307 267\nwait 50\nrelease 307 267\nwait 500\n"
      "press 124 224\nwait 50\nrelease 124 224\nwait 500\n"
      "press 124 196\nwait 50\nrelease 124 196\n"
      "wait 60000\nclose\n";
  const auto before = std::chrono::steady_clock::now();
  // The 120-second limit covers the script's 60-second wait if the clock is held to wall time.
  ASSERT_EQ(test::RunProgram(command, script, File("stderr.txt"), 120s), 0)
      << test::ReadText(File("stderr.txt"));
  // Controller time ran no faster than the companion could answer.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 5s);
  const std::string served = test::ReadText(File("companion.out"));
  EXPECT_NE(served.find("get files: serial"), std::string::npos) << served;
  // The companion logged a file request, and the stored file now carries version 1.1.
  EXPECT_EQ(StoredVersion(StorageFile(), "KE Help"), "1.1") << served;
}

// The storage holds the controller's and the products' passwords: the data
// folder and every file the simulator keeps there are their owner's alone,
// made so and taken back so when a start finds them wider.
TEST_F(HeadlessRun, TheDataFolderAndItsFilesAreTheOwnersAlone) {
  const std::vector<std::string> files = {"ZK Simulator Storage", "RscLoaded", "ZK Simulator Lock",
                                          "ZK Simulator Settings"};
  // SCOPED_TRACE labels any failure with the run it followed.
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(test::ModeOf(DataFolder()), 0700u);
    for (const std::string& name : files)
      EXPECT_EQ(test::ModeOf(DataFolder() / name), 0600u) << name;
  };
  ASSERT_EQ(Run("wait 100\nclose\n"), 0) << test::ReadText(File("stderr.txt"));
  check("after the first start");

  // The folder and files are widened by hand to 0755 and 0644.
  ASSERT_EQ(::chmod(DataFolder().c_str(), 0755), 0);
  for (const std::string& name : files) ASSERT_EQ(::chmod((DataFolder() / name).c_str(), 0644), 0);
  // A start without close must still tighten them back.
  ASSERT_EQ(Run("wait 100\n"), 0) << test::ReadText(File("stderr.txt"));
  check("after a start that found them wider");
}

// A pipe in place of the storage or the settings file would hold the start
// in open() for ever, the instance lock held; it is refused with a word.
TEST_F(HeadlessRun, APipeInPlaceOfTheStorageOrTheSettingsFileIsRefused) {
  struct Case {
    const char* file;
    const char* error;
  };
  for (const Case& c : {Case{"ZK Simulator Storage", "zk-simulator: cannot use the storage file "},
                        Case{"ZK Simulator Settings", "ZK Simulator Settings: cannot be read"}}) {
    SCOPED_TRACE(c.file);
    // Each case starts from an empty data folder holding only its FIFO.
    std::filesystem::remove_all(DataRoot());
    std::filesystem::create_directories(DataFolder());
    ASSERT_EQ(::mkfifo((DataFolder() / c.file).c_str(), 0600), 0);
    // The 30-second limit turns a hang in open() into -1 instead of the expected refusal status 2.
    EXPECT_EQ(test::RunProgram(Command(), "wait 100\nclose\n", File("stderr.txt"), 30s), 2);
    const std::string errors = test::ReadText(File("stderr.txt"));
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace zk
