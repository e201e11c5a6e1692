#include <windows.h>

#include <vector>

#include "platform/program_folder.h"

namespace zk {

std::filesystem::path ProgramFolder() {
  // The name is cut to the buffer without saying so except by filling it.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::vector<wchar_t> name(size);
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), size);
    if (length == 0) return {};
    if (length < size)
      return std::filesystem::path(name.data(), name.data() + length).parent_path();
  }
  return {};
}

}  // namespace zk
