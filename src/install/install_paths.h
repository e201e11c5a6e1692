#pragma once

#include <span>

#include "install/install_system.h"

namespace zk {

// folder + name into `out`, with `separator` between them unless the folder
// already ends in it. False, with `out` empty, when the path does not fit.
bool JoinPath(std::span<char> out, const char* folder, char separator, const char* name);

// Creates every folder on `path` up to its last component, which is a file
// name and never created. The component before the first separator (the
// drive, or nothing before a leading '/') is taken to exist. Stops at the
// first folder that cannot be created.
bool MakeFolders(InstallSystem& system, const char* path, char separator);

// "." and "..", which folder listings may hold and nothing acts on.
bool IsDotEntry(const char* name);

}  // namespace zk
