#pragma once

#include <cstdint>

namespace zk {

// What the main loop runs besides the pages.
enum SystemModeValue : std::int32_t {
  kModeNormal = 2,
  kModeUpdateRequired = 3,
  kModeRadioOperation = 4,
  kModeHalted = 7,
};

}  // namespace zk
