#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "e2e/child_process.h"
#include "support/fakes.h"

namespace zk {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSecondInstanceText =
    "Message: Only one instance of this program is allowed to run at a time - Program already "
    "running!";

// Width and height from a PNG's header; zeros when it is not a PNG.
std::pair<int, int> PngSize(const std::filesystem::path& file) {
  const std::string bytes = test::ReadText(file);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

class HeadlessRun : public testing::Test {
 protected:
  std::filesystem::path DataRoot() const { return folder_.path() / "data"; }
  std::filesystem::path DataFolder() const {
    return DataRoot() / "Kelvane Engineering" / "Travorin ZK Simulator";
  }
  std::filesystem::path StorageFile() const { return DataFolder() / "ZK Simulator Storage"; }
  std::filesystem::path File(const char* name) const { return folder_.path() / name; }

  std::vector<std::string> Command() const {
    return {(test::BuildBin() / "zk-simulator").string(),
            "--headless",
            "--script",
            "-",
            "--data-dir",
            DataRoot().string()};
  }
  int Run(std::string_view script, const char* errorFile = "stderr.txt") {
    return test::RunProgram(Command(), script, File(errorFile));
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
  ASSERT_EQ(Run(script), 0) << test::ReadText(File("stderr.txt"));
  EXPECT_EQ(PngSize(File("window.png")), std::make_pair(400, 670));
  EXPECT_EQ(PngSize(File("screen.png")), std::make_pair(320, 240));
  ASSERT_TRUE(std::filesystem::exists(StorageFile()));
  EXPECT_EQ(std::filesystem::file_size(StorageFile()), 32'768'000u);

  // A script that ends without close leaves the storage file as it was.
  const auto saved = std::filesystem::last_write_time(StorageFile());
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(Run("wait 100\n"), 0);
  EXPECT_EQ(std::filesystem::last_write_time(StorageFile()), saved);
}

TEST_F(HeadlessRun, ABadLineStopsTheRunNamingTheLine) {
  EXPECT_EQ(Run("wait 10\n\n# comment\nfly 1 2\nclose\n"), 1);
  const std::string errors = test::ReadText(File("stderr.txt"));
  EXPECT_NE(errors.find("script line 4: unknown command \"fly\""), std::string::npos) << errors;
  EXPECT_FALSE(std::filesystem::exists(StorageFile()));
}

TEST_F(HeadlessRun, RadioLogIsOwnerOnlyAndOneThatCannotBeWrittenStopsTheStart) {
  std::vector<std::string> command = Command();
  command.insert(command.end(), {"--radio-log", File("radio.log").string()});
  ASSERT_EQ(test::RunProgram(command, "wait 100\n", File("stderr.txt")), 0)
      << test::ReadText(File("stderr.txt"));
  struct stat st {};
  ASSERT_EQ(::stat(File("radio.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  command.back() = (folder_.path() / "missing" / "radio.log").string();
  EXPECT_EQ(test::RunProgram(command, "close\n", File("stderr.txt")), 2);
  EXPECT_NE(test::ReadText(File("stderr.txt")).find("cannot write the radio log"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(StorageFile()));
}

TEST_F(HeadlessRun, SecondInstanceShowsTheMessageAndTouchesNothing) {
  ASSERT_EQ(Run("close\n"), 0) << test::ReadText(File("stderr.txt"));
  const std::string stored = test::ReadText(StorageFile());
  const auto storedTime = std::filesystem::last_write_time(StorageFile());

  test::ChildProcess first(Command(), {}, File("first.txt"));
  ASSERT_TRUE(first.Started());
  first.Write("screen " + File("ready.png").string() + "\n");
  for (int i = 0; i < 3000 && !std::filesystem::exists(File("ready.png")); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(File("ready.png"))) << test::ReadText(File("first.txt"));

  // An upload waiting for the first copy's upload button.
  std::filesystem::create_directories(DataFolder() / "Upload");
  const std::filesystem::path upload = DataFolder() / "Upload" / "waiting.img";
  { std::ofstream(upload) << "upload"; }

  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Run("wait 100\nclose\n", "second.txt"), 3);
  EXPECT_EQ(test::ReadText(File("second.txt")), std::string(kSecondInstanceText) + "\n");
  EXPECT_EQ(std::filesystem::last_write_time(StorageFile()), storedTime);
  EXPECT_TRUE(test::ReadText(StorageFile()) == stored);
  EXPECT_TRUE(std::filesystem::exists(upload));

  first.CloseInput();
  EXPECT_EQ(first.Wait(30s), 0);
}

}  // namespace
}  // namespace zk
