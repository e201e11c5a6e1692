#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/file_storage.h"

namespace zk {

namespace {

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
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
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
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string temp = path_.string();
  temp.append(kSavingMark).append(kUniqueChars);
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The storage file is an ordinary user file, not a private temporary.
  bool ok = ::fchmod(fd, 0644) == 0;
  ok = ok && WriteAll(fd, image) && ::fsync(fd) == 0;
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

}  // namespace zk
