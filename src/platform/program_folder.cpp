/*
 * Finds the program's resource folder, trying the build-tree place before the installed one; a
 * filesystem error counts as the folder being absent.
 */
#include "platform/program_folder.h"

namespace zk {

std::filesystem::path ProgramResourceFolder(const std::filesystem::path& programFolder) {
  if (programFolder.empty()) return {};
  std::error_code ec;
  for (const auto& candidate : {programFolder / "resources",
                                programFolder / ".." / "share" / "zk-simulator" / "resources"}) {
    if (std::filesystem::is_directory(candidate, ec)) return candidate.lexically_normal();
  }
  return {};
}

}  // namespace zk
