#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>

namespace zk {

// What a locomotive module keeps about how it drives: momentum, the speed
// curve, its motor's full-load current and the option settings of the
// tuning pages. Each value is kept as the controller wrote it and echoed
// back. The start and top speed are the curve's first and last points: a
// new one straightens the curve between them.
struct LocomotiveTuning {
  static constexpr std::size_t kSpeedPoints = 21;
  // [item][value...]: the longest is the speed table, 21 points of 2 bytes.
  static constexpr std::size_t kMaxAnswer = 1 + 2 * kSpeedPoints;

  std::uint8_t option3 = 1;
  std::uint16_t motorCurrent = 200;  // mA
  std::uint16_t acceleration = 25;   // 0.1 s
  std::uint16_t deceleration = 25;
  std::uint8_t option9 = 0;
  std::uint8_t options = 0;                                              // item 14
  std::array<std::uint16_t, kSpeedPoints> speedTable = StraightTable();  // 0.1 %

  static constexpr std::array<std::uint16_t, kSpeedPoints> StraightTable() {
    std::array<std::uint16_t, kSpeedPoints> table{};
    for (std::size_t i = 0; i < kSpeedPoints; ++i) table[i] = static_cast<std::uint16_t>(50 * i);
    return table;
  }

  // Whether the configuration item is one of these.
  static bool Holds(std::uint8_t item);
  // The GET_CONFIGURATION answer [item][value...]; its length, 0 when the
  // item is not one of these.
  std::size_t Answer(std::uint8_t item, std::span<std::uint8_t, kMaxAnswer> out) const;
  // A SET_CONFIGURATION value; false when it has not the item's width.
  bool Take(std::uint8_t item, std::span<const std::uint8_t> value);

  void Describe(nlohmann::json& state) const;
};

}  // namespace zk
