#include "platform/file_storage.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <csignal>
#endif
#include <fstream>
#include <vector>

#include "platform/paths.h"
#include "platform/utf8_path.h"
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

TEST(Paths, DataDirOverridesTheRoot) {
  const Paths p = DefaultPaths("/tmp/x");
  EXPECT_EQ(p.StorageFilePath(), std::filesystem::path("/tmp/x") / "Kelvane Engineering" /
                                     "Travorin ZK Simulator" / "ZK Simulator Storage");
  EXPECT_TRUE(FreeSpaceMiB("/tmp/x/does/not/exist").has_value());
}

}  // namespace
}  // namespace zk
