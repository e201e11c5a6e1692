/*
 * Reads the /proc/self/exe link to find the running program's folder; any error gives an empty
 * path.
 */
#include "platform/program_folder.h"

namespace zk {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program.parent_path();
}

}  // namespace zk
