/*
 * Finds the data root from an option, the XDG variable or the home folder, and measures the free
 * space on its volume.
 */
#include <sys/statvfs.h>

#include <cstdlib>

#include "platform/paths.h"

namespace zk {

Paths DefaultPaths(const char* dataDir) {
  if (dataDir != nullptr && *dataDir != '\0') return {dataDir};
  // Only an absolute XDG_DATA_HOME is taken.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return {xdg};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return {std::filesystem::path(home) / ".local" / "share"};
  }
  return {std::filesystem::current_path()};
}

std::optional<std::uint64_t> FreeSpaceMiB(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path probe = std::filesystem::absolute(folder, ec);
  if (ec) return std::nullopt;
  // Climbs to the nearest existing parent, stopping at the root.
  while (!std::filesystem::exists(probe, ec) && probe.has_parent_path() &&
         probe != probe.parent_path()) {
    probe = probe.parent_path();
  }
  struct statvfs info {};
  if (statvfs(probe.c_str(), &info) != 0) return std::nullopt;
  // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes are
  // 4096000 bytes, which gives 3 MiB.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize / (1024 * 1024);
}

}  // namespace zk
