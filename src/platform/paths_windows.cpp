/*
 * Picks the data root from an option or from the common application-data folder, and measures free
 * space as the current user may use it.
 */
#include <shlobj.h>
#include <windows.h>

#include "platform/paths.h"
#include "platform/utf8_path.h"

namespace zk {

namespace {

// The common application-data folder, C:\ProgramData on a usual machine.
std::filesystem::path CommonAppData() {
  PWSTR folder = nullptr;
  std::filesystem::path found;
  if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK) found = folder;
  // The buffer is freed whichever way the call went; freeing null does nothing.
  CoTaskMemFree(folder);
  return found.empty() ? std::filesystem::path(L"C:\\ProgramData") : found;
}

}  // namespace

Paths DefaultPaths(const char* dataDir) {
  if (dataDir != nullptr && *dataDir != '\0') return {PathFromUtf8(dataDir)};
  return {CommonAppData()};
}

std::optional<std::uint64_t> FreeSpaceMiB(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path probe = std::filesystem::absolute(folder, ec);
  if (ec) return std::nullopt;
  // The system asks for a folder, not a file.
  while (!std::filesystem::is_directory(probe, ec) && probe.has_parent_path() &&
         probe != probe.parent_path()) {
    probe = probe.parent_path();
  }
  ULARGE_INTEGER available{};
  // The first figure is the space available to this user, which quotas can make smaller than the
  // volume's free space.
  if (!GetDiskFreeSpaceExW(probe.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart / (1024 * 1024);
}

}  // namespace zk
