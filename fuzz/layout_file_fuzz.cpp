// Virtual layout files as a user writes them: any bytes. The reader must
// refuse or accept without a fault, and a layout it accepts must build and run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "virtual/layout_file.h"
#include "virtual/virtual_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  std::string error;
  const auto layout =
      zk::ParseLayout(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", error);
  if (!layout) {
    if (error.rfind("fuzz: ", 0) != 0) __builtin_trap();
    return 0;
  }
  zk::VirtualLayout world(*layout);
  for (int step = 0; step < 8; ++step) world.Step();
  world.State().dump();
  return 0;
}
