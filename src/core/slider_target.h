#pragma once

#include <cstdint>

namespace zk {

// Whatever the slider page adjusts live, while the knob turns: the part that
// owns the value registers itself for its slider kind.
class SliderTarget {
 public:
  virtual ~SliderTarget() = default;
  virtual void ApplySliderValue(std::uint8_t kind, std::int32_t value) = 0;
};

}  // namespace zk
