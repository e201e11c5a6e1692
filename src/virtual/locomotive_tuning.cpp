/*
 * Answers and applies a locomotive module's tuning configuration items. Holds says which items
 * belong here, Answer writes the [item][value] reply for a read, Take applies a written value, and
 * Describe copies the state into JSON. The speed curve has 21 points, and every point taken is
 * held to at most kFullSpeed. Writing the start or top speed moves one end point and respaces
 * every point between the two ends evenly.
 */
#include "virtual/locomotive_tuning.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "radio/locomotive_replies.h"

namespace zk {

namespace {
constexpr std::uint16_t kFullSpeed = 1000;
// The speed table on the wire: 21 points of 2 bytes, 42 bytes in all.
constexpr std::size_t kTableBytes = 2 * LocomotiveTuning::kSpeedPoints;
constexpr std::size_t kLastPoint = LocomotiveTuning::kSpeedPoints - 1;

// A new first or last point: the points between lie on the line again.
bool TakeEndPoint(std::span<const std::uint8_t> value, std::size_t end,
                  std::array<std::uint16_t, LocomotiveTuning::kSpeedPoints>& table) {
  // A value shorter than two bytes is refused and leaves the table as it was.
  if (value.size() < 2) return false;
  table[end] = std::min(GetU16(value, 0), kFullSpeed);
  const std::int32_t first = table[0];
  const std::int32_t last = table[kLastPoint];
  const auto steps = static_cast<std::int32_t>(kLastPoint);
  // Integer division spaces the inner points evenly. First 0 and last 1000 give 50 * i, the
  // straight table. First 100 and last 700 give point 1 = 100 + 600 * 1 / 20 = 130.
  for (std::int32_t i = 1; i < steps; ++i) {
    table[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(first + (last - first) * i / steps);
  }
  return true;
}
}  // namespace

bool LocomotiveTuning::Holds(std::uint8_t item) {
  // The first test takes every item numbered from option3 through option9, the items between them
  // included.
  return (item >= kLocoConfigOption3 && item <= kLocoConfigOption9) || item == kLocoConfigOptions ||
         item == kLocoConfigSpeedTable;
}

std::size_t LocomotiveTuning::Answer(std::uint8_t item,
                                     std::span<std::uint8_t, kMaxAnswer> out) const {
  // The item is written even when it is unknown, but then the returned length of 0 marks the
  // answer as empty.
  out[0] = item;
  const auto u8 = [&](std::uint8_t value) -> std::size_t {
    out[1] = value;
    return 2;
  };
  const auto u16 = [&](std::uint16_t value) -> std::size_t {
    PutU16(out, 1, value);
    return 3;
  };
  switch (item) {
    case kLocoConfigOption3:
      return u8(option3);
    case kLocoConfigMotorCurrent:
      return u16(motorCurrent);
    case kLocoConfigStartSpeed:
      return u16(speedTable[0]);
    case kLocoConfigTopSpeed:
      return u16(speedTable[kLastPoint]);
    case kLocoConfigAcceleration:
      return u16(acceleration);
    case kLocoConfigDeceleration:
      return u16(deceleration);
    case kLocoConfigOption9:
      return u8(option9);
    case kLocoConfigOptions:
      return u8(options);
    case kLocoConfigSpeedTable:
      // Fills the 42 bytes after the item, so the answer is kMaxAnswer = 43 bytes long.
      for (std::size_t i = 0; i < kSpeedPoints; ++i) PutU16(out, 1 + 2 * i, speedTable[i]);
      return kMaxAnswer;
    default:
      return 0;
  }
}

bool LocomotiveTuning::Take(std::uint8_t item, std::span<const std::uint8_t> value) {
  // A value longer than the item's width is accepted, and its extra bytes are ignored. A refused
  // value leaves the field unchanged.
  const auto u8 = [&](std::uint8_t& field) {
    if (value.empty()) return false;
    field = value[0];
    return true;
  };
  const auto u16 = [&](std::uint16_t& field) {
    if (value.size() < 2) return false;
    field = GetU16(value, 0);
    return true;
  };
  switch (item) {
    case kLocoConfigOption3:
      return u8(option3);
    case kLocoConfigMotorCurrent:
      return u16(motorCurrent);
    case kLocoConfigStartSpeed:
      return TakeEndPoint(value, 0, speedTable);
    case kLocoConfigTopSpeed:
      return TakeEndPoint(value, kLastPoint, speedTable);
    case kLocoConfigAcceleration:
      return u16(acceleration);
    case kLocoConfigDeceleration:
      return u16(deceleration);
    case kLocoConfigOption9:
      return u8(option9);
    case kLocoConfigOptions:
      return u8(options);
    case kLocoConfigSpeedTable:
      // The table must be exactly 42 bytes long, and each of its points is held to at most
      // kFullSpeed.
      if (value.size() != kTableBytes) return false;
      for (std::size_t i = 0; i < kSpeedPoints; ++i) {
        speedTable[i] = std::min(GetU16(value, 2 * i), kFullSpeed);
      }
      return true;
    default:
      return false;
  }
}

void LocomotiveTuning::Describe(nlohmann::json& state) const {
  state["option3"] = option3;
  state["motorCurrent"] = motorCurrent;
  state["acceleration"] = acceleration;
  state["deceleration"] = deceleration;
  state["option9"] = option9;
  state["options"] = options;
  // The start and top speed get no keys of their own: they are the first and last points of
  // speedTable.
  state["speedTable"] = speedTable;
}

}  // namespace zk
