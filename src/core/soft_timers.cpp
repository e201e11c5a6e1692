/*
 * Advances every controller timer by a pass's elapsed milliseconds and sets each timer's power-up
 * kind, period and starting flag. Narrow timers wrap their count at 16 bits. A repeating timer
 * sets its flag as soon as its count reaches the period; a one-shot timer sets it one pass later.
 * Neither clears its flag or count; the user does that with Restart.
 */
#include "core/soft_timers.h"

namespace zk {

void SoftTimer::Advance(std::uint32_t elapsed) {
  const auto grow = [&] {
    // A narrow count wraps: 65530 plus 10 gives 4.
    count = wide ? count + elapsed : static_cast<std::uint16_t>(count + elapsed);
  };
  switch (kind) {
    case Kind::Repeating:
      grow();
      // A repeating timer keeps counting after expiry, and its flag stays set until Restart.
      if (count >= period) flag = 1;
      break;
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

void SoftTimers::Reset() {
  using K = SoftTimer::Kind;
  const auto set = [&](TimerId id, K kind, bool wide, std::uint32_t period, bool expired) {
    SoftTimer& t = timers_[id];
    t.kind = kind;
    t.wide = wide;
    // SetPeriod reads wide, so wide must be set first, or a period such as 480000 would be cut to
    // 16 bits.
    t.SetPeriod(period);
    t.count = 0;
    // Timers that start expired (poll, battery cap, radio 20, radio reply) act on the very first
    // pass.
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
  for (SoftTimer& t : timers_) t.Advance(elapsed);
}

}  // namespace zk
