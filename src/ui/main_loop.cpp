/*
 * Advances the controller's software timers and runs one pass of its main loop. Each pass adds the
 * clock's elapsed time to every timer, then reads their flags to run the page touch and poll
 * handlers, the knob binding, the radio step chosen by SystemMode and the charger step, restarting
 * each timer it acts on. BatteryLevel and ChargerStatus are shared between the pass, which caps
 * the level, and ChargerStep, which raises it and records faults. HardwareDescription holds an
 * address, serial and version text read from bytes or set directly.
 */
#include "ui/main_loop.h"

#include "core/bytes.h"
#include "ui/controller.h"

namespace zk {

// Without wide the count wraps at 16 bits, so a narrow timer's count can never reach a period
// above 65535.
void SoftTimer::Advance(std::uint32_t elapsed) {
  const auto grow = [&] {
    count = wide ? count + elapsed : static_cast<std::uint16_t>(count + elapsed);
  };
  switch (kind) {
    case Kind::Repeating:
      grow();
      // Nothing here clears the flag; the loop pass calls Restart after it sees Expired.
      if (count >= period) flag = 1;
      break;
    // With period 50 and 30 elapsed per pass, the count becomes 30, then 60, and only the third
    // pass sets the flag; the count stops growing once it reaches the period.
    case Kind::OneShot:
      // The flag follows one pass after the count reached the period.
      if (count >= period) {
        flag = 1;
      } else {
        grow();
      }
      break;
  }
}

// kPageTimer's period 0 means the first Advance after Reset flags it, because a count of 0 already
// reaches the period.
void SoftTimers::Reset() {
  using K = SoftTimer::Kind;
  // Every field is written, so each timer starts from a known state; expired starts the timer with
  // its flag already 1.
  const auto set = [&](TimerId id, K kind, bool wide, std::uint32_t period, bool expired) {
    SoftTimer& t = timers_[id];
    t.kind = kind;
    t.wide = wide;
    t.SetPeriod(period);
    t.count = 0;
    t.flag = expired ? 1 : 0;
  };
  set(kKnobTimer, K::Repeating, false, 50, false);
  set(kPollTimer, K::Repeating, false, 100, true);
  set(kBatteryCapTimer, K::Repeating, true, 100, true);
  set(kTemperatureTimer, K::Repeating, false, 1000, false);
  set(kChargeDoneTimer, K::Repeating, true, 11'520'000, false);
  set(kChargeStepTimer, K::Repeating, true, 1'080'000, false);
  set(kProductTimer, K::Repeating, false, 100, false);
  set(kRadioTimer4, K::Repeating, false, 4, false);
  set(kRadioTimer20, K::Repeating, false, 20, true);
  set(kRadioTimer500, K::Repeating, false, 500, false);
  set(kRadioTimer2000, K::Repeating, false, 2000, false);
  set(kRadioReplyTimer, K::OneShot, false, 50, true);
  set(kLinkTimer300s, K::Repeating, true, 300'000, false);
  set(kLinkTimer360s, K::Repeating, true, 360'000, false);
  set(kTransferTimer10, K::Repeating, false, 10, false);
  set(kTransferTimer900, K::Repeating, false, 900, false);
  set(kTransferTimer4000, K::Repeating, false, 4000, false);
  set(kPageTimer, K::OneShot, false, 0, false);
  set(kPageLongTimer, K::OneShot, true, 480'000, false);
}

void SoftTimers::Advance(std::uint32_t elapsed) {
  // Every timer advances by the same elapsed value, including those already flagged.
  for (SoftTimer& t : timers_) t.Advance(elapsed);
}

// The address is read with GetU32 from byte 0, the serial fills bytes 4 to 13 and the version
// bytes 14 to 18, matching the array sizes.
void HardwareDescription::Parse(const std::array<std::uint8_t, kBytes>& bytes) {
  address = GetU32(bytes, 0);
  for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = static_cast<char>(bytes[4 + i]);
  for (std::size_t i = 0; i < hardwareVersion.size(); ++i) {
    hardwareVersion[i] = static_cast<char>(bytes[14 + i]);
  }
  // Bytes 13 and 18 end the texts whatever the file holds.
  serial.back() = '\0';
  hardwareVersion.back() = '\0';
}

void HardwareDescription::Set(std::uint32_t newAddress, const char* newSerial,
                              const char* newVersion) {
  address = newAddress;
  CopyText(serial, newSerial);
  CopyText(hardwareVersion, newVersion);
}

// One pass of the controller, in the controller's fixed order.
void Controller::MainLoopPass() {
  // Timers advance before any check, so every test later in the pass sees this pass's elapsed
  // time.
  Fs.FsService();
  Timers.Advance(Clock.TimeBase());
  if (SystemMode != kModeHalted) ProductControlStep();

  // Reset each pass, so it reports only a touch handled in this pass.
  touchThisPass_ = false;
  if (Touch.TouchPending != 0) {
    Touch.TouchPending = 0;
    touchThisPass_ = true;
    Pages.Run(PageManager::Call::Touch);
  }
  if (Timers[kPollTimer].Expired()) {
    Timers[kPollTimer].Restart();
    // PollTickCount rises by 100 per poll and wraps at 16 bits; it still counts in update-required
    // mode, where the page's Poll is skipped.
    PollTickCount = static_cast<std::uint16_t>(PollTickCount + 100);
    if (SystemMode != kModeUpdateRequired) Pages.Run(PageManager::Call::Poll);
  }
  if (Timers[kKnobTimer].Expired()) {
    Timers[kKnobTimer].Restart();
    KnobBinding();
  }

  // Both link timers restart together whenever the longer one expires, which keeps them in step.
  if (Timers[kLinkTimer360s].Expired()) {
    Timers[kLinkTimer300s].Restart();
    Timers[kLinkTimer360s].Restart();
  }
  RadioReceivePoll();

  switch (SystemMode) {
    case kModeNormal:
      RadioNormalStep();
      break;
    case kModeUpdateRequired:
      UpdateScreenPoll();
      break;
    case kModeRadioOperation:
      RadioOperationStep();
      break;
    default:
      break;
  }
  RadioFatalErrorCheck();

  // When this fires, the level is capped at 70 and firstCapAllowed lets ChargerStep run its
  // one-time start.
  if (Timers[kBatteryCapTimer].Expired()) {
    Timers[kBatteryCapTimer].Restart();
    Charger.firstCapAllowed = true;
    if (BatteryLevel > 70) BatteryLevel = 70;
  }
  ChargerStep();
}

// Every 50 ms: the knob drives the speed of whatever record KnobTarget names.
void Controller::KnobBinding() {
  // On a new target the knob is first loaded from it, cut to 16 bits, so the old knob value is
  // never written into the new record; if that value differs from the last one seen, the next
  // block writes it back and calls SpeedChanged.
  if (KnobTarget != lastKnobTarget_) {
    lastKnobTarget_ = KnobTarget;
    if (KnobTarget != nullptr) KnobValue = static_cast<std::uint16_t>(*KnobTarget);
  }
  if (KnobValue != lastKnobValue_) {
    lastKnobValue_ = KnobValue;
    if (KnobTarget != nullptr) {
      *KnobTarget = KnobValue;
      SpeedChanged();
    }
  }
}

void Controller::ChargerStep() {
  ChargerStatus& c = Charger;
  // Expiry of the charge-done timer while charging ends charging with fault 2 and raises
  // kChargerChanged.
  if (c.state == kChargerCharging && Timers[kChargeDoneTimer].Expired()) {
    c.state = kChargerDone;
    c.fault = 2;
    c.flags |= kChargerChanged;
  }
  if (Timers[kTemperatureTimer].Expired()) {
    Timers[kTemperatureTimer].Restart();
    c.samples[c.sampleIndex] = 0xFF;
    // The index wraps at the array's size, and the average divides by the full size whatever
    // sampleCount is, so the reference check waits for samplesValid.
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
    // Checked only while no fault is recorded, in order: an average of 140 or more gives 4, 0
    // gives 3, more than 20 from the reference gives 9 once samples are valid (reference 100,
    // average 121 gives 9), and a current above 525 gives 6, with -1 skipped.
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
  // Each expiry while charging adds 10, capped at 90, so 85 becomes 90.
  if (c.state == kChargerCharging && Timers[kChargeStepTimer].Expired()) {
    Timers[kChargeStepTimer].Restart();
    BatteryLevel = static_cast<std::uint8_t>(BatteryLevel + 10 > 90 ? 90 : BatteryLevel + 10);
  }
  // Runs once: it sets the level to 70 and shortens the charge-done period to 3000, restarting
  // that timer.
  if (c.firstCapAllowed && !c.firstCapDone) {
    c.firstCapDone = true;
    BatteryLevel = 70;
    Timers[kChargeDoneTimer].SetPeriod(3000);
    Timers[kChargeDoneTimer].Restart();
  }
}

}  // namespace zk
