#include "platform/file_storage.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/utf8_path.h"
#include "storage/storage_image.h"
#include "support/fakes.h"

namespace zk {
namespace {

constexpr std::size_t kImageSize = 32768000;

std::vector<std::uint8_t> Pattern(std::uint8_t seed) {
  std::vector<std::uint8_t> v(kImageSize);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return v;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DiskStorageFile, SaveCreatesMissingFolderAndReadsBackIdentical) {
  test::TempFolder temp;
  const Paths paths = DefaultPaths(Utf8FromPath(temp.path()).c_str());
  DiskStorageFile file(paths.StorageFilePath());
  std::vector<std::uint8_t> probe(16);
  EXPECT_EQ(file.Read(probe), 0u);

  const auto image = Pattern(3);
  ASSERT_TRUE(file.Save(image));
  EXPECT_EQ(std::filesystem::file_size(paths.StorageFilePath()), kImageSize);
  std::vector<std::uint8_t> back(kImageSize);
  EXPECT_EQ(file.Read(back), kImageSize);
  EXPECT_EQ(back, image);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.DataFolder()), {}), 1);
}

#ifdef _WIN32
// Another program holding the storage file open (a backup, a virus scanner)
// keeps the new file from replacing it.
bool SaveWhileFailing(DiskStorageFile& file, std::span<const std::uint8_t> image) {
  const HANDLE holder = CreateFileW(file.Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(holder, INVALID_HANDLE_VALUE);
  const bool ok = file.Save(image);
  CloseHandle(holder);
  return ok;
}
#else
// The file-size limit stands in for a full disk: not every byte is written.
bool SaveWhileFailing(DiskStorageFile& file, std::span<const std::uint8_t> image) {
  struct rlimit saved {};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit half = saved;
  half.rlim_cur = kImageSize / 2;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &half), 0);
  const bool ok = file.Save(image);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  return ok;
}
#endif

// A save that fails leaves the previous file exactly as it was and no temporary.
TEST(DiskStorageFile, FailedSaveLeavesOldFileIntact) {
  test::TempFolder temp;
  const auto path = temp.path() / "store" / "ZK Simulator Storage";
  DiskStorageFile file(path);
  const auto old = Pattern(1);
  ASSERT_TRUE(file.Save(old));

  EXPECT_FALSE(SaveWhileFailing(file, Pattern(2)));
  EXPECT_EQ(ReadAll(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

std::vector<std::string> SaveTemporaries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ZK Simulator Storage.saving-")) names.push_back(name);
  }
  return names;
}

#ifdef _WIN32
// What a save killed before its rename leaves: its temporary, complete or not.
void KillASaveBeforeItsRename(const std::filesystem::path& path,
                              const std::vector<std::uint8_t>& image) {
  std::ofstream(path.parent_path() / "ZK Simulator Storage.saving-Ab3dE9", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), 4096);
}
#else
// Saves `image` over and over in a child and kills it while a temporary exists.
void KillASaveBeforeItsRename(const std::filesystem::path& path,
                              const std::vector<std::uint8_t>& image) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DiskStorageFile file(path);
      for (;;) file.Save(image);
    }
    while (SaveTemporaries(path.parent_path()).empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!SaveTemporaries(path.parent_path()).empty()) return;
  }
  FAIL() << "no save was caught before its rename";
}
#endif

TEST(DiskStorageFile, TheNextLoadRemovesWhatAKilledSaveLeftAndNothingElse) {
  test::TempFolder temp;
  const auto path = temp.path() / "ZK Simulator Storage";
  const auto stored = Pattern(5);
  ASSERT_TRUE(DiskStorageFile(path).Save(stored));
  KillASaveBeforeItsRename(path, stored);
  const std::vector<std::string> leftovers = SaveTemporaries(temp.path());
  ASSERT_FALSE(leftovers.empty());

  // Names a user or another program may give files beside the storage file.
  const std::vector<std::string> foreign = {
      "ZK Simulator Storage.bak",           "ZK Simulator Storage.tmp1",
      "ZK Simulator Storage.backup",        "ZK Simulator Storage.aB3dE9",
      "ZK Simulator Storage.saving-abc",    "ZK Simulator Storage.saving-abcdefg",
      "ZK Simulator Storage.saving-ab.def", "Other.saving-abcdef",
      "ZK Simulator Storage.saving-"};
  for (const auto& name : foreign) std::ofstream(temp.path() / name) << "keep";
  std::filesystem::create_directory(temp.path() / "ZK Simulator Storage.saving-folder");
#ifndef _WIN32
  std::filesystem::create_symlink(temp.path() / "ZK Simulator Storage.bak",
                                  temp.path() / "ZK Simulator Storage.saving-link12");
#endif

  DiskStorageFile file(path);
  StorageImage image(file);
  image.LoadStorageImage();

  EXPECT_TRUE(image.StorageFromFile);
  EXPECT_EQ(ReadAll(path), stored);
  for (const auto& name : leftovers) EXPECT_FALSE(std::filesystem::exists(temp.path() / name));
  for (const auto& name : foreign) EXPECT_TRUE(std::filesystem::exists(temp.path() / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "ZK Simulator Storage.saving-folder"));
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::is_symlink(temp.path() / "ZK Simulator Storage.saving-link12"));
#endif
}

TEST(Paths, DataDirOverridesTheRoot) {
  const Paths p = DefaultPaths("/tmp/x");
  EXPECT_EQ(p.StorageFilePath(), std::filesystem::path("/tmp/x") / "Kelvane Engineering" /
                                     "Travorin ZK Simulator" / "ZK Simulator Storage");
  EXPECT_TRUE(FreeSpaceMiB("/tmp/x/does/not/exist").has_value());
}

}  // namespace
}  // namespace zk
