/*
 * Runs one pass of the controller: file service, a clock step, product control unless halted, then
 * touch, poll and knob work gated by soft timers, the radio step chosen by SystemMode, and charger
 * work. KnobBinding keeps KnobValue and the record KnobTarget points at in step, and calls
 * Control.SpeedChanged whenever it writes that record.
 */
#include "controller/controller.h"

namespace zk {

// One pass of the controller, in the controller's fixed order.
void Controller::MainLoopPass() {
  Fs.FsService();
  // The timers advance before any Expired test below, so a flag set by this pass's time is acted
  // on in this same pass.
  Timers.Advance(Clock.TimeBase());
  if (SystemMode != kModeHalted) Control.ProductControlStep();

  touchThisPass_ = false;
  if (Touch.TouchPending != 0) {
    Touch.TouchPending = 0;
    touchThisPass_ = true;
    Pages.Run(PageManager::Call::Touch);
  }
  if (Timers[kPollTimer].Expired()) {
    Timers[kPollTimer].Restart();
    PollTickCount = static_cast<std::uint16_t>(PollTickCount + 100);
    if (SystemMode != kModeUpdateRequired) Pages.Run(PageManager::Call::Poll);
  }
  if (Timers[kKnobTimer].Expired()) {
    Timers[kKnobTimer].Restart();
    KnobBinding();
  }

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

  if (Timers[kBatteryCapTimer].Expired()) {
    Timers[kBatteryCapTimer].Restart();
    Charger.firstCapAllowed = true;
    if (BatteryLevel > 70) BatteryLevel = 70;
  }
  ChargerStep(Charger, Timers, BatteryLevel);
}

// Every 50 ms: the knob drives the speed of whatever record KnobTarget names.
void Controller::KnobBinding() {
  // On a new target, KnobValue takes the record's value, so the write below stores that same value
  // back rather than the old knob position.
  if (KnobTarget != lastKnobTarget_) {
    lastKnobTarget_ = KnobTarget;
    if (KnobTarget != nullptr) KnobValue = static_cast<std::uint16_t>(*KnobTarget);
  }
  if (KnobValue != lastKnobValue_) {
    lastKnobValue_ = KnobValue;
    if (KnobTarget != nullptr) {
      *KnobTarget = KnobValue;
      Control.SpeedChanged();
    }
  }
}

}  // namespace zk
