#pragma once

#include <filesystem>

namespace zk {

// The folder that holds the running program; empty when the system cannot tell.
std::filesystem::path ProgramFolder();

// The program's own resource folder: <program folder>/resources in a build
// tree, else <program folder>/../share/zk-simulator/resources when installed.
// Empty when neither exists.
std::filesystem::path ProgramResourceFolder(const std::filesystem::path& programFolder);

}  // namespace zk
