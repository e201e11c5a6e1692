#pragma once

#include <string>
#include <vector>

namespace zk {

// The program's arguments as UTF-8, its own text. On Windows they come from
// the wide command line, so any folder name survives.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace zk
