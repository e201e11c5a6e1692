/*
 * Builds paths in fixed-size buffers and creates chains of folders through InstallSystem, for both
 * installers.
 */
#include "install/install_paths.h"

#include <cstring>

namespace zk {

// For example, folder "/a", name "b" and separator '/' give length 4, which needs 5 bytes for
// "/a/b" and its terminator; an empty folder yields the name alone.
bool JoinPath(std::span<char> out, const char* folder, char separator, const char* name) {
  if (out.empty()) return false;
  const std::size_t folderLength = std::strlen(folder);
  const bool addSeparator = folderLength > 0 && folder[folderLength - 1] != separator;
  const std::size_t length = folderLength + (addSeparator ? 1 : 0) + std::strlen(name);
  if (length + 1 > out.size()) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out.data(), folder, folderLength);
  std::size_t at = folderLength;
  if (addSeparator) out[at++] = separator;
  std::memcpy(out.data() + at, name, length - at);
  out[length] = '\0';
  return true;
}

bool MakeFolders(InstallSystem& system, const char* path, char separator) {
  InstallPath folder{};
  const std::size_t length = std::strlen(path);
  if (length + 1 > folder.size()) return false;
  // A path with no separator has no folder to create, so it succeeds at once.
  const char* first = std::strchr(path, separator);
  if (first == nullptr) return true;
  for (const char* at = std::strchr(first + 1, separator); at != nullptr;
       at = std::strchr(at + 1, separator)) {
    // Each separator after the first ends one folder prefix: "c:\a\b\f.txt" creates "c:\a" and
    // then "c:\a\b".
    const std::size_t end = static_cast<std::size_t>(at - path);
    std::memcpy(folder.data(), path, end);
    folder[end] = '\0';
    if (!system.MakeFolder(folder.data())) return false;
  }
  return true;
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace zk
