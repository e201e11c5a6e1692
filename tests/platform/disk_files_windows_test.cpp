/*
 * Tests WindowsDiskFiles on a real temporary folder whose name holds non-ASCII UTF-8. The fixture
 * builds Paths from that root and keeps the data folder in the '/'-separated UTF-8 form the class
 * hands out; In() builds every name from it. The tests cover writing, listing, reading, deleting,
 * moving and removing folders; refusing device names and folders on open; a fixed pool of handles
 * that is reused after closing; and a DataFolder call that refuses a buffer too small for the
 * path.
 */
#include "platform/disk_files_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "support/fakes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// The folder as the disk files hand it out: UTF-8, '/' between names.
std::string Generic(const fs::path& path) {
  // generic_u8string gives '/' separators and UTF-8 whatever the native form is. Copying the
  // char8_t units into a std::string keeps the bytes unchanged.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A data root whose name is not plain ASCII: the import's UTF-8 paths must
// reach the system intact.
class WindowsDiskFilesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order (temp, paths, folder, files), so temp exists before
  // paths uses it and paths before folder and files.
  WindowsDiskFilesTest()
      : paths{temp.path() / PathFromUtf8("Z\xC3\xBCrich \xC3\x96lbahn")},
        folder(Generic(paths.DataFolder())),
        files(paths, {}) {}

  std::string In(const std::string& name) const { return folder + "/" + name; }

  std::vector<std::string> List(const char* suffix) {
    // The array holds eight names, which covers every listing in these tests. ListFiles returns
    // how many it filled.
    std::array<DiskFiles::Name, 8> names{};
    const std::size_t count = files.ListFiles(folder.c_str(), suffix, names);
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < count; ++i) listed.emplace_back(names[i].data());
    std::sort(listed.begin(), listed.end());
    return listed;
  }

  test::TempFolder temp;
  Paths paths;
  std::string folder;
  WindowsDiskFiles files;
};

TEST_F(WindowsDiskFilesTest, WritesListsReadsAndDeletesUnderAnyFolderName) {
  const std::vector<std::uint8_t> content{1, 2, 3, 4, 5};
  ASSERT_TRUE(files.WriteFile(In("A.rsc").c_str(), content));
  ASSERT_TRUE(files.WriteFile(In("B.RSC").c_str(), content));
  ASSERT_TRUE(files.WriteFile(In("Caf\xC3\xA9.img").c_str(), {}));
  fs::create_directories(paths.DataFolder() / "Upload.rsc");

  std::array<char, 512> data{};
  ASSERT_TRUE(files.DataFolder(data));
  EXPECT_EQ(std::string(data.data()), folder);
  EXPECT_TRUE(fs::exists(paths.DataFolder() / "A.rsc"));

  // Names match the suffix as the system matches names; folders are passed by.
  EXPECT_EQ(List(".rsc"), (std::vector<std::string>{"A.rsc", "B.RSC"}));
  EXPECT_EQ(List(""), (std::vector<std::string>{"A.rsc", "B.RSC", "Caf\xC3\xA9.img"}));

  const DiskFiles::Handle file = files.OpenFile(In("B.RSC").c_str());
  ASSERT_NE(file, DiskFiles::kNoFile);
  std::uint64_t size = 0;
  ASSERT_TRUE(files.FileSize(file, size));
  EXPECT_EQ(size, content.size());
  std::vector<std::uint8_t> back(8);
  // The buffer holds 8 bytes but the file has 5, so the read returns 5.
  EXPECT_EQ(files.ReadFile(file, back), content.size());
  EXPECT_TRUE(std::equal(content.begin(), content.end(), back.begin()));
  files.CloseFile(file);

  EXPECT_TRUE(files.FileExists(In("Caf\xC3\xA9.img").c_str()));
  EXPECT_TRUE(files.DeleteFile(In("Caf\xC3\xA9.img").c_str()));
  EXPECT_FALSE(files.FileExists(In("Caf\xC3\xA9.img").c_str()));
  // Deleting a file that is already gone reports false.
  EXPECT_FALSE(files.DeleteFile(In("Caf\xC3\xA9.img").c_str()));

  // A move replaces the file it lands on and makes the folder it needs.
  ASSERT_TRUE(files.WriteFile(In("Kept/B.RSC").c_str(), {}));
  EXPECT_TRUE(files.MoveFile(In("B.RSC").c_str(), In("Kept/B.RSC").c_str()));
  EXPECT_TRUE(files.MoveFile(In("A.rsc").c_str(), In("New \xC3\xA9/A.rsc").c_str()));
  EXPECT_EQ(fs::file_size(paths.DataFolder() / "Kept" / "B.RSC"), content.size());
  EXPECT_FALSE(files.FileExists(In("A.rsc").c_str()));
  EXPECT_TRUE(files.FileExists(In("New \xC3\xA9/A.rsc").c_str()));

  EXPECT_FALSE(files.RemoveFolder(folder.c_str()));  // not empty
  // Upload.rsc is an empty folder, so it can be removed, unlike the data folder above.
  EXPECT_TRUE(files.RemoveFolder(In("Upload.rsc").c_str()));
}

TEST_F(WindowsDiskFilesTest, OnlyPlainDiskFilesOpen) {
  fs::create_directories(paths.DataFolder() / "Folder");
  EXPECT_EQ(files.OpenFile(In("Folder").c_str()), DiskFiles::kNoFile);
  EXPECT_EQ(files.OpenFile(In("Missing").c_str()), DiskFiles::kNoFile);
  // Device names such as NUL and CON open nothing, even though the system would accept them as
  // files.
  EXPECT_EQ(files.OpenFile("NUL"), DiskFiles::kNoFile);
  EXPECT_EQ(files.OpenFile("CON"), DiskFiles::kNoFile);
  EXPECT_FALSE(files.FileExists("NUL"));
}

TEST_F(WindowsDiskFilesTest, HandlesAreFewAndReusedAfterClosing) {
  ASSERT_TRUE(files.WriteFile(In("A").c_str(), std::vector<std::uint8_t>{7}));
  std::vector<DiskFiles::Handle> open;
  // Opens until the pool runs out; the 100 limit stops the test if the pool never does.
  for (DiskFiles::Handle h; (h = files.OpenFile(In("A").c_str())) != DiskFiles::kNoFile;) {
    open.push_back(h);
    ASSERT_LT(open.size(), 100u);
  }
  ASSERT_FALSE(open.empty());
  files.CloseFile(open.back());
  const DiskFiles::Handle again = files.OpenFile(In("A").c_str());
  // The handle freed last is the one handed out next.
  EXPECT_EQ(again, open.back());
  std::uint64_t size = 0;
  EXPECT_FALSE(files.FileSize(DiskFiles::kNoFile, size));
  // Both the no-file value and an out-of-range handle such as 1000 are refused.
  EXPECT_FALSE(files.FileSize(1000, size));
  for (const DiskFiles::Handle h : open) files.CloseFile(h);
}

TEST_F(WindowsDiskFilesTest, ADataFolderThatDoesNotFitIsRefused) {
  // Eight chars cannot hold the data folder path, so the call must fail instead of truncating.
  std::array<char, 8> small{};
  EXPECT_FALSE(files.DataFolder(small));
}

}  // namespace
}  // namespace zk
