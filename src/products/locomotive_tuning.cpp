/*
 * Edits the selected locomotive's speed settings and sends them by radio as configuration writes.
 * When SpeedTableActive() holds, start and top speed are the first and last points of
 * LocomotiveConfiguration.SpeedTable. Setting either one then re-spreads the points between them
 * along a straight line and sends the whole table in one write; otherwise the separate StartSpeed
 * and TopSpeed items are written. Slider input reaches these setters through ApplySliderValue, and
 * a table-point drag needs BeginSpeedTableSlider called first to fix its point and starting value.
 * The local values change even when nothing is sent: with no locomotive selected the sends return
 * early, and Queue drops them for a DCC locomotive.
 */
#include <algorithm>
#include <array>

#include "products/product_control.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {
// Speeds and table points are clamped to 0..kFullSpeed before they are stored.
constexpr std::int32_t kFullSpeed = 1000;
// Index of the table's last point, which holds the top speed while the table is active.
constexpr std::size_t kLastPoint = LocomotiveConfiguration::kSpeedPoints - 1;
}  // namespace

std::uint16_t ProductControl::StartSpeed() const {
  const zk::LocomotiveConfiguration& c = LocomotiveConfiguration;
  // While the table is in use, its first point stands for the start speed.
  return SpeedTableActive() ? c.SpeedTable[0] : c.StartSpeed;
}

std::uint16_t ProductControl::TopSpeed() const {
  const zk::LocomotiveConfiguration& c = LocomotiveConfiguration;
  return SpeedTableActive() ? c.SpeedTable[kLastPoint] : c.TopSpeed;
}

// Replaceable and keyed by the item number, so a newer write of the same item overwrites one still
// waiting in the queue.
void ProductControl::WriteConfigurationU8(std::uint8_t item, std::uint8_t value) {
  if (SelectedLocomotive == nullptr) return;
  RfCommandData data = ItemWrite(SelectedLocomotive->ControlHandle, item);
  data.U8(value);
  Queue(*SelectedLocomotive, COMMAND_SET_CONFIGURATION, data.Bytes(), true, true, item);
}

// With replaceable false the write is queued with key 0 and neither overwrites nor is overwritten,
// so every value goes out.
void ProductControl::WriteConfigurationU16(std::uint8_t item, std::uint16_t value,
                                           bool replaceable) {
  if (SelectedLocomotive == nullptr) return;
  RfCommandData data = ItemWrite(SelectedLocomotive->ControlHandle, item);
  data.U16(value);
  Queue(*SelectedLocomotive, COMMAND_SET_CONFIGURATION, data.Bytes(), replaceable, replaceable,
        replaceable ? item : 0);
}

// The whole table goes out in one write, each point as a 16-bit value in table order, keyed by the
// table item so only the latest table waits in the queue.
void ProductControl::SendSpeedTable() {
  if (SelectedLocomotive == nullptr) return;
  RfCommandData data = ItemWrite(SelectedLocomotive->ControlHandle, kLocoConfigSpeedTable);
  for (std::uint16_t point : LocomotiveConfiguration.SpeedTable) data.U16(point);
  Queue(*SelectedLocomotive, COMMAND_SET_CONFIGURATION, data.Bytes(), true, true,
        kLocoConfigSpeedTable);
}

void ProductControl::StraightenSpeedTable() {
  auto& table = LocomotiveConfiguration.SpeedTable;
  // Point i becomes 50 * i, a straight line through zero; the result is sent at once.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(50 * i);
  SendSpeedTable();
}

// Only the interior points change, and nothing is sent, so callers send the table themselves.
// Point i gets first + (last - first) * i / steps in integer arithmetic. For example, with first
// 100, last 900 and i a quarter of steps, the point becomes 100 + 800 / 4 = 300, whatever shape
// the table had before.
void ProductControl::InterpolateSpeedTable() {
  auto& table = LocomotiveConfiguration.SpeedTable;
  const std::int32_t first = table[0];
  const std::int32_t last = table[kLastPoint];
  const auto steps = static_cast<std::int32_t>(kLastPoint);
  // Points 0 and kLastPoint are the fixed ends and are left as they are.
  for (std::int32_t i = 1; i < steps; ++i) {
    table[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(first + (last - first) * i / steps);
  }
}

// A value of 1200 is stored as 1000 and -5 as 0. With the table active, this also reshapes every
// point between the first and the last.
void ProductControl::SetStartSpeed(std::int32_t value) {
  const auto v = static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, kFullSpeed));
  if (SpeedTableActive()) {
    LocomotiveConfiguration.SpeedTable[0] = v;
    InterpolateSpeedTable();
    SendSpeedTable();
    return;
  }
  LocomotiveConfiguration.StartSpeed = v;
  WriteConfigurationU16(kLocoConfigStartSpeed, v);
}

void ProductControl::SetTopSpeed(std::int32_t value) {
  const auto v = static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, kFullSpeed));
  if (SpeedTableActive()) {
    LocomotiveConfiguration.SpeedTable[kLastPoint] = v;
    InterpolateSpeedTable();
    SendSpeedTable();
    return;
  }
  LocomotiveConfiguration.TopSpeed = v;
  WriteConfigurationU16(kLocoConfigTopSpeed, v);
}

// A point raised above where the slider started lifts the points after it
// that now lie below it; a point lowered presses down the points before it.
void ProductControl::SetSpeedTablePoint(std::size_t point, std::int32_t value,
                                        std::int32_t startValue) {
  // Points past the end of the table are ignored.
  if (point > kLastPoint) return;
  auto& table = LocomotiveConfiguration.SpeedTable;
  table[point] = static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, kFullSpeed));
  // Example: with the table 100, 200, 300 and point 1 dragged up from 200 to 350, point 2 becomes
  // max(300, 350) = 350. Dragged down to 50 instead, point 0 becomes min(100, 50) = 50.
  if (value > startValue) {
    for (std::size_t k = point + 1; k <= kLastPoint; ++k) {
      table[k] = std::max(table[k], table[k - 1]);
    }
  } else {
    // Counts k down from point - 1 to 0; for point 0 the loop does not run.
    for (std::size_t k = point; k-- > 0;) table[k] = std::min(table[k], table[k + 1]);
  }
  SendSpeedTable();
}

// Must come before any kSliderSpeedTablePoint value, because ApplySliderValue uses the point and
// start value stored here for the whole drag.
void ProductControl::BeginSpeedTableSlider(std::size_t point, std::int32_t startValue) {
  sliderPoint_ = std::min(point, kLastPoint);
  sliderStart_ = startValue;
}

// Unknown slider kinds are ignored.
void ProductControl::ApplySliderValue(std::uint8_t kind, std::int32_t value) {
  switch (kind) {
    case kSliderStartSpeed:
      SetStartSpeed(value);
      return;
    case kSliderTopSpeed:
      SetTopSpeed(value);
      return;
    case kSliderSpeedTablePoint:
      SetSpeedTablePoint(sliderPoint_, value, sliderStart_);
      return;
    default:
      return;
  }
}

// Neither command may be replaced by a later one: each starts or reads one
// step of the measurement.
void ProductControl::StartMotorTest() {
  if (SelectedLocomotive == nullptr) return;
  // The payload is the locomotive's handle followed by the motor-test item, sent as a data write.
  const std::array<std::uint8_t, 2> start{SelectedLocomotive->ControlHandle, kLocoSetMotorTest};
  Queue(*SelectedLocomotive, COMMAND_SET_DATA, start, false, false, 0);
}

void ProductControl::AskMotorTestResult() {
  if (SelectedLocomotive == nullptr) return;
  // The read carries only the item byte.
  const std::array<std::uint8_t, 1> item{kLocoGetMotorTest};
  Queue(*SelectedLocomotive, COMMAND_GET_DATA, item, false, false, 0);
}

}  // namespace zk
