#pragma once

#include <filesystem>
#include <string_view>

namespace zk {

// The folder of the layouts shipped with the program, beside its resources;
// empty when the resources are not found.
std::filesystem::path ShippedLayoutFolder(const std::filesystem::path& programFolder);

// The file `--layout` names: an existing file as given; else a plain name
// ("demo") of a layout shipped with the program, in the shipped folder or,
// where an installation keeps the program's files in one folder, beside the
// program; else the name as given, for the reader to report.
std::filesystem::path FindLayoutFile(std::string_view argument,
                                     const std::filesystem::path& programFolder);

}  // namespace zk
