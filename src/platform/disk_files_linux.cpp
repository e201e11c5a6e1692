/*
 * Implements DiskFiles on Linux with POSIX calls. A handle is a raw file descriptor, and both
 * listing and opening admit only regular files. ResourceFolder chooses between the data folder and
 * the folder beside the program by looking for a .rsc file in the data folder. WriteFile and
 * MoveFile first create the target's parent folder through MakeOwnerFolder, and new files are
 * created with mode 0600. A handle from OpenFile must be passed to CloseFile; FileExists opens and
 * closes one to test a path.
 */
#include "platform/disk_files_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "platform/owner_file.h"

namespace zk {

namespace {

bool CopyPath(std::span<char> out, const std::string& text) {
  // Room is needed for the terminating zero: a 10-character path needs an out of at least 11
  // chars, or the call returns false and out is left untouched.
  if (text.size() + 1 > out.size()) return false;
  CopyText(out, text.c_str());
  return true;
}

bool EndsWith(const char* name, const char* suffix) {
  const std::size_t n = std::strlen(name);
  const std::size_t s = std::strlen(suffix);
  // The match is case-sensitive, and a name equal to the suffix itself, such as ".rsc", also
  // matches.
  return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

bool HoldsResources(const std::filesystem::path& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    struct stat info {};
    // fstatat follows links, so a link to a regular .rsc file counts.
    if (EndsWith(entry->d_name, ".rsc") && fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 &&
        S_ISREG(info.st_mode)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

bool LinuxDiskFiles::DataFolder(std::span<char> out) {
  return CopyPath(out, paths_.DataFolder().string());
}

bool LinuxDiskFiles::ResourceFolder(std::span<char> out) {
  // An installation copies the resources into the data folder; a build tree
  // or an installed share folder has them beside the program.
  const std::filesystem::path data = paths_.DataFolder();
  // With no program resource folder given, the data folder is returned even when it holds no
  // resources.
  if (HoldsResources(data) || programResources_.empty()) return CopyPath(out, data.string());
  return CopyPath(out, programResources_.string());
}

std::size_t LinuxDiskFiles::ListFiles(const char* folder, const char* suffix, std::span<Name> out) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return 0;
  std::size_t count = 0;
  // Stops once out is full, so further matches are neither copied nor counted; entries come in
  // readdir order, unsorted.
  while (count < out.size()) {
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    struct stat info {};
    // Only regular files: a pipe or device would block or cannot be read.
    if (!EndsWith(entry->d_name, suffix) || fstatat(dirfd(dir), entry->d_name, &info, 0) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    CopyText(out[count++], entry->d_name);
  }
  closedir(dir);
  return count;
}

DiskFiles::Handle LinuxDiskFiles::OpenFile(const char* path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat below then rejects
  // it.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kNoFile;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kNoFile;
  }
  return fd;
}

bool LinuxDiskFiles::FileSize(Handle file, std::uint64_t& size) {
  struct stat info {};
  // A negative size is rejected rather than being cast to a huge unsigned value.
  if (fstat(file, &info) != 0 || info.st_size < 0) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

std::size_t LinuxDiskFiles::ReadFile(Handle file, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Reads until out is full, the file ends or an error occurs; an interrupted read is retried,
    // and a count below out.size() tells the caller the file ended or failed.
    const ssize_t n = read(file, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void LinuxDiskFiles::CloseFile(Handle file) {
  if (file >= 0) close(file);
}

bool LinuxDiskFiles::FileExists(const char* path) {
  const Handle file = OpenFile(path);
  if (file == kNoFile) return false;
  CloseFile(file);
  return true;
}

bool LinuxDiskFiles::WriteFile(const char* path, std::span<const std::uint8_t> content) {
  MakeOwnerFolder(std::filesystem::path(path).parent_path());
  // O_TRUNC replaces any existing content; mode 0600 applies only when the file is newly created.
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // close can report a late write error, so it counts as a failure, as does a partial write.
  return close(fd) == 0 && done == content.size();
}

bool LinuxDiskFiles::DeleteFile(const char* path) {
  return unlink(path) == 0;
}

bool LinuxDiskFiles::MoveFile(const char* from, const char* to) {
  MakeOwnerFolder(std::filesystem::path(to).parent_path());
  // rename replaces an existing target and fails between file systems.
  return rename(from, to) == 0;
}

bool LinuxDiskFiles::RemoveFolder(const char* path) {
  return rmdir(path) == 0;
}

}  // namespace zk
