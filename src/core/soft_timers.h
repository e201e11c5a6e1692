#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zk {

// A timer of the controller clock. The flag only ever gets set by the clock;
// its user restarts it (flag and count 0) when it has acted.
struct SoftTimer {
  enum class Kind : std::uint8_t { Repeating, OneShot };

  std::uint16_t flag = 0;
  std::uint32_t period = 0;
  std::uint32_t count = 0;
  Kind kind = Kind::Repeating;
  bool wide = false;  // 32-bit period and count; else both are 16-bit

  bool Expired() const { return flag != 0; }
  void Restart() {
    flag = 0;
    count = 0;
  }
  void SetPeriod(std::uint32_t ms) { period = wide ? ms : static_cast<std::uint16_t>(ms); }
  void Advance(std::uint32_t elapsed);
};

// Every software timer of the controller, by name.
enum TimerId : std::size_t {
  kKnobTimer,
  kPollTimer,
  kBatteryCapTimer,
  kTemperatureTimer,
  kChargeDoneTimer,
  kChargeStepTimer,
  kProductTimer,
  kRadioTimer4,
  kRadioTimer20,
  kRadioTimer500,
  kRadioTimer2000,
  kRadioReplyTimer,
  kLinkTimer300s,
  kLinkTimer360s,
  kTransferTimer10,
  kTransferTimer900,
  kTransferTimer4000,
  kPageTimer,
  kPageLongTimer,
  kTimerCount,
};

class SoftTimers {
 public:
  // Flags, periods and counts as at power-up.
  void Reset();
  void Advance(std::uint32_t elapsed);
  SoftTimer& operator[](TimerId id) { return timers_[id]; }
  const SoftTimer& operator[](TimerId id) const { return timers_[id]; }

 private:
  std::array<SoftTimer, kTimerCount> timers_{};
};

// The controller clock counts passes, not PC time: each pass is 391/156 ms.
class ControllerClock {
 public:
  // Whole milliseconds that this pass adds.
  std::uint32_t TimeBase() {
    const std::uint32_t sum = remainder_ + 391u;
    const std::uint32_t elapsed = sum / 156u;
    remainder_ = static_cast<std::uint16_t>(sum - 156u * elapsed);
    milliseconds_ += elapsed;
    return elapsed;
  }
  std::uint64_t Milliseconds() const { return milliseconds_; }

 private:
  std::uint16_t remainder_ = 0;
  std::uint64_t milliseconds_ = 0;
};

}  // namespace zk
