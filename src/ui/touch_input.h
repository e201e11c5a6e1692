#pragma once

#include <cstdint>

namespace zk {

// Touch input record, written by the shell's mouse mapping and read by pages.
struct TouchInput {
  std::int32_t TouchState = 1;  // 0 pressed, 1 released, 2 moved
  std::int32_t TouchX = 0;
  std::int32_t TouchY = 0;
  std::int16_t TouchDownX = 0;
  std::int16_t TouchDownY = 0;
  std::uint32_t TouchPending = 0;
};

}  // namespace zk
