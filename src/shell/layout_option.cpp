/*
 * Locates virtual layout files: the folder of shipped layouts beside the program's resources, and
 * the lookup that turns a `--layout` argument into a path.
 */
#include "shell/layout_option.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/program_folder.h"

namespace zk {

std::filesystem::path ShippedLayoutFolder(const std::filesystem::path& programFolder) {
  const std::filesystem::path resources = ProgramResourceFolder(programFolder);
  if (resources.empty()) return {};
  return resources.parent_path() / "virtual-layouts";
}

std::filesystem::path FindLayoutFile(std::string_view argument,
                                     const std::filesystem::path& programFolder) {
  const std::filesystem::path given{argument};
  std::error_code error;
  // The error_code overloads keep a missing or unreadable path from throwing; such a path just
  // counts as no file.
  if (std::filesystem::is_regular_file(given, error)) return given;
  // Only a bare name such as "demo" is searched for, as demo.json in the shipped folder first and
  // then in the program folder. A path with a folder or an extension is returned as given.
  const bool plainName = !given.has_parent_path() && !given.has_extension() && !argument.empty();
  if (!plainName) return given;
  for (const std::filesystem::path& folder : {ShippedLayoutFolder(programFolder), programFolder}) {
    if (folder.empty()) continue;
    std::filesystem::path shipped = folder / given;
    shipped += ".json";
    if (std::filesystem::is_regular_file(shipped, error)) return shipped;
  }
  return given;
}

}  // namespace zk
