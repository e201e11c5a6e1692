/*
 * Tests DiskStorageFile, which reads and saves the storage image on disk, along with the Paths
 * helpers. A save writes a temporary named "ZK Simulator Storage.saving-" plus a suffix and then
 * renames it over the file. A failed or killed save therefore leaves the old file, and the next
 * StorageImage load removes only leftover temporaries. On POSIX, further tests check owner-only
 * modes, refusal of pipes and folders, and keeping damaged files aside. Platform helpers force a
 * failing save: a sharing lock on Windows, a file-size limit elsewhere.
 */
#include "platform/file_storage.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <array>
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

// Every saved image has this size; half of it is the size limit used by the failing save.
constexpr std::size_t kImageSize = 32768000;

std::vector<std::uint8_t> Pattern(std::uint8_t seed) {
  std::vector<std::uint8_t> v(kImageSize);
  // Because 31 is odd, i*31 cycles through all 256 byte values, so two different seeds give images
  // that differ at every byte.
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
  // Reading before any save gives 0 bytes rather than an error.
  EXPECT_EQ(file.Read(probe), 0u);

  const auto image = Pattern(3);
  ASSERT_TRUE(file.Save(image));
  EXPECT_EQ(std::filesystem::file_size(paths.StorageFilePath()), kImageSize);
  std::vector<std::uint8_t> back(kImageSize);
  EXPECT_EQ(file.Read(back), kImageSize);
  EXPECT_EQ(back, image);
  // Only the storage file is in the data folder, so no temporary was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.DataFolder()), {}), 1);
}

#ifdef _WIN32
// Another program holding the storage file open (a backup, a virus scanner)
// keeps the new file from replacing it.
bool SaveWhileFailing(DiskStorageFile& file, std::span<const std::uint8_t> image) {
  // Sharing only reads, without delete sharing, stops the save's rename from replacing the file
  // while this handle is open.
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
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would kill the test process. Ignoring it makes
  // the write fail with EFBIG instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit half = saved;
  // Half the image size makes the write stop partway through.
  half.rlim_cur = kImageSize / 2;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &half), 0);
  const bool ok = file.Save(image);
  // The limit and the signal handler are restored before returning, or later saves in the same
  // process would fail too.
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
  // One entry means the failed save removed its temporary.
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
  // Instead of killing a save, writes a 4096-byte partial temporary by hand with a name the load
  // must treat as a leftover.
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
    // The child saves forever and never returns; only SIGKILL ends it.
    if (child == 0) {
      DiskStorageFile file(path);
      for (;;) file.Save(image);
    }
    // Polls every 200 microseconds until a temporary appears or the deadline passes.
    while (SaveTemporaries(path.parent_path()).empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // A save may finish its rename between the poll and the kill, so the loop retries with a fresh
    // child until a temporary remains.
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
  // Loading runs the cleanup, and StorageFromFile must show the stored file was still loaded.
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

#ifndef _WIN32
// The storage holds passwords: the folder and the file are their owner's
// alone when made, and taken back so when a start finds them wider.
TEST(DiskStorageFile, FolderAndFileAreTheOwnersAlone) {
  test::TempFolder temp;
  const Paths paths = DefaultPaths(Utf8FromPath(temp.path()).c_str());
  DiskStorageFile file(paths.StorageFilePath());
  ASSERT_TRUE(file.Save(Pattern(1)));
  // The data folder and its parent must both be 0700, and the file 0600.
  EXPECT_EQ(test::ModeOf(paths.DataFolder()), 0700u);
  EXPECT_EQ(test::ModeOf(paths.DataFolder().parent_path()), 0700u);
  EXPECT_EQ(test::ModeOf(paths.StorageFilePath()), 0600u);

  // After the file is widened to 0644, a Read brings it back to 0600.
  ASSERT_EQ(::chmod(paths.StorageFilePath().c_str(), 0644), 0);
  std::vector<std::uint8_t> probe(16);
  EXPECT_EQ(file.Read(probe), probe.size());
  EXPECT_EQ(test::ModeOf(paths.StorageFilePath()), 0600u);
}

// A pipe would hold the start in open() for ever; it, a folder or a file
// that may not be read is refused at once. A missing file is not refused.
TEST(DiskStorageFile, SomethingThatIsNotAReadableFileIsRefusedAtOnce) {
  test::TempFolder temp;
  const auto path = temp.path() / "ZK Simulator Storage";
  DiskStorageFile file(path);
  std::vector<std::uint8_t> probe(16);
  // A missing file reads 0 bytes but is not refused; the pipe and folder below read 0 and are
  // refused.
  EXPECT_EQ(file.Read(probe), 0u);
  EXPECT_FALSE(file.ReadRefused());

  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(file.Read(probe), 0u);
  EXPECT_TRUE(file.ReadRefused());
  std::filesystem::remove(path);

  std::filesystem::create_directory(path);
  EXPECT_EQ(file.Read(probe), 0u);
  EXPECT_TRUE(file.ReadRefused());
  std::filesystem::remove(path);

  std::ofstream(path) << "stored";
  // "stored" is six bytes, and a plain readable file is not refused.
  EXPECT_EQ(file.Read(probe), 6u);
  EXPECT_FALSE(file.ReadRefused());
}

TEST(DiskStorageFile, ADamagedFileIsKeptAsideOwnerOnlyNeverOverAnother) {
  test::TempFolder temp;
  const auto path = temp.path() / "ZK Simulator Storage";
  DiskStorageFile file(path);
  std::array<char, 256> first{};
  std::array<char, 256> second{};
  std::ofstream(path) << "first";
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // The 0644 file checks that the copy kept aside is narrowed to 0600.
  ASSERT_TRUE(file.KeepAside(first));
  std::ofstream(path) << "second";
  ASSERT_TRUE(file.KeepAside(second));

  EXPECT_FALSE(std::filesystem::exists(path));
  for (const auto& [name, content] :
       {std::pair{first.data(), "first"}, {second.data(), "second"}}) {
    const std::string kept = name;
    SCOPED_TRACE(kept);
    // "ZK Simulator Storage.damaged-YYYYMMDD-HHMMSS", maybe with "-2".
    ASSERT_EQ(kept.rfind("ZK Simulator Storage.damaged-", 0), 0u);
    // The prefix is 29 characters long, and the 15 after it are "YYYYMMDD-HHMMSS" with the dash at
    // index 8.
    const std::string stamp = kept.substr(29, 15);
    EXPECT_EQ(stamp.find_first_not_of("0123456789-"), std::string::npos);
    EXPECT_EQ(stamp[8], '-');
    const std::vector<std::uint8_t> bytes = ReadAll(temp.path() / kept);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    EXPECT_EQ(test::ModeOf(temp.path() / kept), 0600u);
  }
  // Two keeps in the same second must still get different names instead of one overwriting the
  // other.
  EXPECT_STRNE(first.data(), second.data());

  // Nothing to keep: the start is told so.
  std::array<char, 256> none{};
  // The file has already been moved aside, so there is nothing to keep and the call returns false.
  EXPECT_FALSE(file.KeepAside(none));
}
#endif

TEST(Paths, DataDirOverridesTheRoot) {
  const Paths p = DefaultPaths("/tmp/x");
  // The storage file lies two fixed folder levels below the given root.
  EXPECT_EQ(p.StorageFilePath(), std::filesystem::path("/tmp/x") / "Kelvane Engineering" /
                                     "Travorin ZK Simulator" / "ZK Simulator Storage");
  // FreeSpaceMiB must still give a value for a path that does not exist.
  EXPECT_TRUE(FreeSpaceMiB("/tmp/x/does/not/exist").has_value());
}

}  // namespace
}  // namespace zk
