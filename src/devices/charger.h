#pragma once

#include <array>
#include <cstdint>

#include "core/soft_timers.h"

namespace zk {

// The simulated battery charger. There is no temperature sensor, so the
// samples read 0xFF and the charger reports a temperature fault.
struct ChargerStatus {
  std::uint8_t state = 0;
  std::uint8_t fault = 0;
  std::uint16_t flags = 2;  // bit 0: the status changed
  // Read as the missing sensor reads, so the first average is already 0xFF.
  std::array<std::uint8_t, 4> samples{0xFF, 0xFF, 0xFF, 0xFF};
  std::uint8_t sampleIndex = 0;
  std::uint8_t average = 0;
  std::uint8_t sampleCount = 0;
  bool samplesValid = false;
  std::uint8_t reference = 72;
  std::int32_t chargingCurrent = 0;  // nothing supplies a reading
  bool firstCapAllowed = false;
  bool firstCapDone = false;
};

enum ChargerState : std::uint8_t { kChargerCharging = 3, kChargerFault = 4, kChargerDone = 5 };
constexpr std::uint16_t kChargerChanged = 0x0001;

// One step of the charger at the end of every pass: the temperature samples,
// the faults they raise and the charge the battery gains.
void ChargerStep(ChargerStatus& charger, SoftTimers& timers, std::uint8_t& batteryLevel);

}  // namespace zk
