/*
 * On Linux the arguments arrive as bytes taken as UTF-8, and a console program already has its
 * streams, so both functions pass straight through.
 */
#include "platform/command_line.h"

namespace zk {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseCallerConsole() {}

}  // namespace zk
