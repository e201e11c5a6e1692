/*
 * Advances the simulated charger once per call, using three soft timers. The charge-done timer
 * ends charging with fault 2. The temperature timer adds a sample to a four-entry ring and checks
 * the average for faults. The step timer raises the battery level by 10 up to 90. The first call
 * after firstCapAllowed sets the level to 70 and starts a 3000 period on the done timer.
 */
#include "devices/charger.h"

namespace zk {

void ChargerStep(ChargerStatus& c, SoftTimers& timers, std::uint8_t& batteryLevel) {
  if (c.state == kChargerCharging && timers[kChargeDoneTimer].Expired()) {
    c.state = kChargerDone;
    c.fault = 2;
    c.flags |= kChargerChanged;
  }
  if (timers[kTemperatureTimer].Expired()) {
    timers[kTemperatureTimer].Restart();
    // Every sample is 0xFF, so the average is 255 and, while no fault is recorded, the first check
    // below sets fault 4.
    c.samples[c.sampleIndex] = 0xFF;
    c.sampleIndex = static_cast<std::uint8_t>((c.sampleIndex + 1) % c.samples.size());
    unsigned sum = 0;
    for (const std::uint8_t s : c.samples) sum += s;
    c.average = static_cast<std::uint8_t>(sum / c.samples.size());
    if (c.sampleCount < 10) ++c.sampleCount;
    if (c.sampleCount >= 10) c.samplesValid = true;
    const auto fail = [&](std::uint8_t fault) {
      c.state = kChargerFault;
      c.fault = fault;
      c.flags |= kChargerChanged;
    };
    // Faults are checked only while none is recorded, and the first match wins.
    if (c.fault == 0) {
      const int away = static_cast<int>(c.average) - static_cast<int>(c.reference);
      if (c.average >= 140) {
        fail(4);
      } else if (c.average == 0) {
        fail(3);
      } else if (c.samplesValid && (away > 20 || away < -20)) {
        fail(9);
      } else if (c.chargingCurrent != -1 && c.chargingCurrent > 525) {
        fail(6);
      }
    }
  }
  if (c.state == kChargerCharging && timers[kChargeStepTimer].Expired()) {
    timers[kChargeStepTimer].Restart();
    // The level is capped at 90, so 85 becomes 90, not 95.
    batteryLevel = static_cast<std::uint8_t>(batteryLevel + 10 > 90 ? 90 : batteryLevel + 10);
  }
  // The firstCapDone mark makes this run only once.
  if (c.firstCapAllowed && !c.firstCapDone) {
    c.firstCapDone = true;
    batteryLevel = 70;
    timers[kChargeDoneTimer].SetPeriod(3000);
    timers[kChargeDoneTimer].Restart();
  }
}

}  // namespace zk
