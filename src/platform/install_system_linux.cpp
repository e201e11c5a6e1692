/*
 * Implements LinuxInstallSystem with POSIX calls: folders, file copies, shortcuts, a name=value
 * record file and messages on a stream. Each file content is written to a temporary name beside
 * its target and renamed over it, and on failure the temporary file is unlinked. Failing calls
 * store the reason in error_ for LastError. The record is read into memory by OpenRecord, changed
 * by the Set and Delete calls, and written back only by CloseRecord. Free functions derive the
 * data root, the default prefix and folders from the environment and /proc.
 */
#include "platform/install_system_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/bytes.h"

namespace zk {

namespace {

// A larger shipped desktop entry is refused with EFBIG.
constexpr std::size_t kMostDesktopEntryBytes = 64 * 1024;

bool EndsWith(const char* name, const char* suffix) {
  const std::size_t n = std::strlen(name);
  const std::size_t s = std::strlen(suffix);
  return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

std::string FolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  // "/usr/share/app.desktop" gives "/usr/share"; a name without '/' gives ".".
  return slash == nullptr ? std::string(".") : std::string(path, slash);
}

// A temporary name beside `path`, unique to this process.
std::string TemporaryBeside(const char* path) {
  // The process id keeps two installers from sharing a temporary file; one process reuses its own
  // name.
  return std::string(path) + ".new-" + std::to_string(::getpid());
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes is taken as failure so the loop cannot spin.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Programs stay runnable and everything stays readable for every user,
// whatever the mode of the unpacked installation files.
unsigned InstalledMode(mode_t source) {
  // Any execute bit selects 0755: 0700 becomes 0755, 0600 becomes 0644.
  return (source & 0111) != 0 ? 0755 : 0644;
}

// The program of an Exec line as a quoted full path, escaped for the quoting
// rule and then for the string rule of desktop entries.
bool ExecPath(const std::string& path, std::string& out) {
  // The first pass escapes '"', '`', '$' and '\' for the quoting rule and refuses line breaks; the
  // second doubles '\' and '%' for the string rule, so a$b ends as "a\\$b".
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '\n' || c == '\r') return false;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  out.clear();
  for (const char c : quoted) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return true;
}

}  // namespace

bool LinuxInstallSystem::Failed() {
  // errno is saved at once, before later calls can change it.
  error_ = errno;
  return false;
}

bool LinuxInstallSystem::MakeFolder(const char* path) {
  if (::mkdir(path, 0755) == 0) return true;
  const int reason = errno;
  struct stat info {};
  // An existing folder counts as made; an existing non-folder fails with ENOTDIR.
  if (reason == EEXIST && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return true;
  error_ = reason == EEXIST ? ENOTDIR : reason;
  return false;
}

bool LinuxInstallSystem::WriteReplacing(const char* path, const std::string& content,
                                        unsigned mode) {
  const std::string temp = TemporaryBeside(path);
  // The temporary file stays 0600 until fchmod sets its final mode; O_TRUNC drops a leftover of
  // the same name.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Failed();
  bool ok = WriteAll(fd, content.data(), content.size()) && ::fchmod(fd, mode) == 0;
  if (!ok) error_ = errno;
  // A close error is recorded only when nothing failed before it.
  if (::close(fd) != 0 && ok) ok = Failed();
  // The temporary file is beside the target, so rename stays within one file system and replaces
  // it whole.
  if (ok && ::rename(temp.c_str(), path) != 0) ok = Failed();
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool LinuxInstallSystem::CopyFile(const char* from, const char* to) {
  // O_NONBLOCK keeps opening a FIFO or device from blocking before fstat rejects it.
  const int in = ::open(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return Failed();
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    // When fstat itself fails, info stays zeroed and the reason is EINVAL.
    error_ = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(in);
    return false;
  }
  const std::string temp = TemporaryBeside(to);
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return Failed();
  }
  bool ok = true;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !WriteAll(out, buffer, static_cast<std::size_t>(n)))) {
      ok = Failed();
      break;
    }
    // A read of 0 is the end of the source.
    if (n == 0) break;
  }
  ::close(in);
  if (ok && ::fchmod(out, InstalledMode(info.st_mode)) != 0) ok = Failed();
  if (::close(out) != 0 && ok) ok = Failed();
  if (ok && ::rename(temp.c_str(), to) != 0) ok = Failed();
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool LinuxInstallSystem::DeleteFile(const char* path) {
  return ::unlink(path) == 0 || Failed();
}

bool LinuxInstallSystem::FileExists(const char* path) {
  struct stat info {};
  // lstat makes a dangling symbolic link count as existing.
  return ::lstat(path, &info) == 0;
}

bool LinuxInstallSystem::RemoveFolder(const char* path) {
  return ::rmdir(path) == 0 || Failed();
}

std::size_t LinuxInstallSystem::ListFolder(const char* folder, const char* suffix,
                                           std::span<InstallName> out) {
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) {
    Failed();
    return 0;
  }
  std::size_t count = 0;
  // Listing stops once `out` is full; later entries are never read.
  while (count < out.size()) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    if (EndsWith(entry->d_name, suffix)) CopyText(out[count++], entry->d_name);
  }
  ::closedir(dir);
  return count;
}

bool LinuxInstallSystem::InstallationFolder(std::span<char> out) {
  const std::string folder = RunningProgramFolder();
  // The folder needs room for its terminator as well.
  if (folder.empty() || folder.size() + 1 > out.size()) return false;
  CopyText(out, folder.c_str());
  return true;
}

void LinuxInstallSystem::DeleteAtRestart(const char* path) {
  // A folder is removed with rmdir, which takes only an empty one.
  if (::unlink(path) != 0 && errno == EISDIR) ::rmdir(path);
}

bool LinuxInstallSystem::PlaceShortcut(ShortcutKind kind, const char* from, const char* to) {
  switch (kind) {
    case ShortcutKind::kCopy:
      return CopyFile(from, to);
    case ShortcutKind::kDesktopEntry:
      return PlaceDesktopEntry(from, to);
    case ShortcutKind::kLink: {
      // A link to a program the installation lacks would start nothing.
      if (::access(from, F_OK) != 0) return Failed();
      const std::string temp = TemporaryBeside(to);
      ::unlink(temp.c_str());
      if (::symlink(from, temp.c_str()) != 0) return Failed();
      // rename replaces any file or link already at `to`.
      if (::rename(temp.c_str(), to) != 0) {
        Failed();
        ::unlink(temp.c_str());
        return false;
      }
      return true;
    }
  }
  // Reached only by a kind outside the cases above; error_ is left as it was.
  return false;
}

// The shipped entry starts the program by its name on the PATH; the placed
// one names it by its full path, so it starts even where the prefix's bin
// folder is not on the desktop's PATH.
bool LinuxInstallSystem::PlaceDesktopEntry(const char* from, const char* to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return Failed();
  std::string entry;
  std::string line;
  const std::string folder = FolderOf(from);
  while (std::getline(in, line)) {
    // The limit is checked before appending and counts line bytes without their newlines.
    if (entry.size() + line.size() > kMostDesktopEntryBytes) {
      error_ = EFBIG;
      return false;
    }
    if (line.rfind("Exec=", 0) == 0) {
      // The program ends at the first space after "Exec=": from /opt/x/app.desktop, "Exec=zk %f"
      // becomes Exec="/opt/x/zk" %f.
      const std::size_t end = line.find(' ', 5);
      const std::string program = line.substr(5, end == std::string::npos ? end : end - 5);
      std::string path;
      if (!ExecPath(folder + "/" + program, path)) {
        error_ = EINVAL;
        return false;
      }
      line = "Exec=" + path + (end == std::string::npos ? "" : line.substr(end));
    }
    entry += line;
    entry += '\n';
  }
  // bad() reports a read error only, not the end of the file.
  if (in.bad()) return Failed();
  return WriteReplacing(to, entry, 0644);
}

// Sets the icon theme folder's times to now; the result is not checked.
void LinuxInstallSystem::NotifyShell() {
  ::utimensat(AT_FDCWD, iconTheme_.c_str(), nullptr, 0);
}

bool LinuxInstallSystem::OpenRecord(bool create) {
  // State is reset first, so a failed open leaves an empty, closed record.
  record_.clear();
  recordOpen_ = false;
  std::ifstream in(recordFile_);
  // A missing file with `create` set goes on with an empty record.
  if (!in && !create) return false;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    // Lines without '=' are dropped; the name is the text before the first '='.
    if (equals != std::string::npos)
      record_.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  if (create) {
    // Without O_TRUNC an existing record keeps its content; the file exists from here on, and
    // CloseRecord replaces it later.
    const int fd = ::open(recordFile_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Failed();
    ::close(fd);
  }
  recordOpen_ = true;
  return true;
}

void LinuxInstallSystem::SetRecordText(const char* name, const char* value) {
  if (!recordOpen_) return;
  for (auto& [key, text] : record_) {
    if (key == name) {
      text = value;
      return;
    }
  }
  // New names are appended, so the file keeps the order in which names were first set.
  record_.emplace_back(name, value);
}

void LinuxInstallSystem::SetRecordNumber(const char* name, std::uint32_t value) {
  SetRecordText(name, std::to_string(value).c_str());
}

void LinuxInstallSystem::DeleteRecordValue(const char* name) {
  // Unlike SetRecordText, this changes the record whether or not it is open.
  std::erase_if(record_, [name](const auto& value) { return value.first == name; });
}

void LinuxInstallSystem::CloseRecord() {
  // The record is written once per OpenRecord; a write failure shows only in error_.
  if (!recordOpen_) return;
  recordOpen_ = false;
  std::string text;
  for (const auto& [key, value] : record_) text += key + "=" + value + "\n";
  WriteReplacing(recordFile_.c_str(), text, 0644);
}

void LinuxInstallSystem::DeleteRecord() {
  ::unlink(recordFile_.c_str());
}

void LinuxInstallSystem::ShowMessage(const char* text) {
  std::fprintf(messages_, "%s\n", text);
  std::fflush(messages_);
}

std::string InstallDataRoot(const char* dataDir) {
  // A given `dataDir` is made absolute; $XDG_DATA_HOME counts only when it is an absolute path.
  if (dataDir != nullptr && *dataDir != '\0') return AbsoluteFolder(dataDir);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.local/share";
  }
  // Without a home folder, the current folder is the root.
  return AbsoluteFolder(".");
}

std::string DefaultInstallPrefix() {
  // An effective user id of 0 always gives /usr/local, whatever HOME says.
  if (::geteuid() == 0) return "/usr/local";
  const char* home = std::getenv("HOME");
  return home != nullptr && *home == '/' ? std::string(home) + "/.local" : "/usr/local";
}

std::string AbsoluteFolder(const char* path) {
  std::error_code ec;
  // lexically_normal leaves a trailing '/' for paths such as "/a/b/."; the loop strips it but
  // keeps a lone "/".
  std::string folder = std::filesystem::absolute(path, ec).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string RunningProgramFolder() {
  std::error_code ec;
  // /proc/self/exe is a link to the running program's file.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : program.parent_path().string();
}

}  // namespace zk
