#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "platform/file_storage.h"
#include "platform/owner_file.h"

namespace zk {

namespace {

// Damaged copies kept in one second before the start gives up.
constexpr int kMostDamagedCopies = 100;

// mkostemp fills in the unique letters.
constexpr std::string_view kUniqueChars = "XXXXXX";
static_assert(kUniqueChars.size() == kSavingUniqueChars);

bool WriteAll(int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::size_t DiskStorageFile::Read(std::span<std::uint8_t> out) {
  refused_ = false;
  // Without O_NONBLOCK a pipe in its place would hold the start for ever.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    refused_ = errno != ENOENT;
    return 0;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    refused_ = true;
    return 0;
  }
  // A copy or an older build may have widened it; rights once taken stay taken.
  if ((info.st_mode & 077) != 0) ::fchmod(fd, info.st_mode & 0700);
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done;
}

bool DiskStorageFile::Save(std::span<const std::uint8_t> image) {
  const std::filesystem::path folder = path_.parent_path();
  MakeOwnerFolder(folder);
  std::string temp = path_.string();
  temp.append(kSavingMark).append(kUniqueChars);
  // Owner-only from the start, as mkostemp makes it.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, image) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

void DiskStorageFile::RemoveInterruptedSaves() {
  const std::filesystem::path folder = path_.parent_path();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string storageName = path_.filename().string();
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info {};
    // Regular files only, never followed through a link.
    if (!IsSaveTemporary(entry->d_name, storageName) ||
        ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

bool DiskStorageFile::KeepAside(std::span<char> keptName) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::array<char, 32> stamp{};
  if (::localtime_r(&now, &local) == nullptr ||
      std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local) == 0) {
    return false;
  }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool owned = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!owned) return false;
  // Never over another kept file: a link fails where the name is taken.
  for (int attempt = 1; attempt <= kMostDamagedCopies; ++attempt) {
    const std::filesystem::path kept = DamagedName(stamp.data(), attempt);
    if (::link(path_.c_str(), kept.c_str()) == 0) {
      ::unlink(path_.c_str());
    } else if (errno == EEXIST) {
      continue;
    } else {
      // A file system without hard links: the name is checked, then taken.
      struct stat taken {};
      if (::lstat(kept.c_str(), &taken) == 0) continue;
      if (errno != ENOENT || ::rename(path_.c_str(), kept.c_str()) != 0) return false;
    }
    SyncFolder(path_.parent_path());
    CopyText(keptName, kept.filename().string().c_str());
    return true;
  }
  return false;
}

}  // namespace zk
