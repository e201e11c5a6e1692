#pragma once

#include <string>
#include <vector>

namespace zk {

// The program's arguments as UTF-8, its own text. On Windows they come from
// the wide command line, so any folder name survives.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A Windows window program starts without a console: its text output goes to
// the console of the command line that started it, unless it was redirected.
// Nothing to do on Linux.
void UseCallerConsole();

}  // namespace zk
