#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zk {

// What the main loop runs besides the pages.
enum SystemModeValue : std::int32_t {
  kModeNormal = 2,
  kModeUpdateRequired = 3,
  kModeRadioOperation = 4,
  kModeHalted = 7,
};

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

// "ZK-2 Hardware Description": the controller's identity.
struct HardwareDescription {
  static constexpr std::size_t kBytes = 20;
  std::uint32_t address = 4;
  std::array<char, 10> serial{'P', 'C'};
  std::array<char, 5> hardwareVersion{'1', '.', '0', '0'};

  // From the file's first 20 data bytes; texts are cut at their fields.
  void Parse(const std::array<std::uint8_t, kBytes>& bytes);
  void Set(std::uint32_t newAddress, const char* newSerial, const char* newVersion);
};

// The controller's own product record, given to other controllers that ask.
struct OwnProductInfo {
  static constexpr std::size_t kRecordBytes = 116;
  static constexpr std::uint8_t kKindController = 3;
  std::array<std::uint8_t, kRecordBytes> record{};
  std::array<char, 13> softwarePart{};
  std::array<char, 6> softwareVersion{};
  std::array<char, 15> serial{};
  std::array<char, 5> hardwareVersion{};
};

inline constexpr const char* kSoftwarePart = "PR2392";
inline constexpr const char* kSoftwareVersion = "2.54";
inline constexpr const char* kModelName = "VA-2RA";

// The one screen of the update-required mode: a band to touch and two bars.
struct UpdateScreen {
  enum class Result : std::uint8_t { None, Complete, Failed };
  static constexpr std::uint16_t kUnshown = 0xFFFF;
  bool running = false;
  // Written by the transfer engine while the update runs.
  std::array<std::uint16_t, 2> progress{};
  Result result = Result::None;
  std::array<std::uint16_t, 2> shown{kUnshown, kUnshown};
};

}  // namespace zk
