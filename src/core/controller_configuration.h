#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

// "ZK-2 Configuration": the controller's own settings, 72 bytes as stored.
struct ControllerConfiguration {
  static constexpr std::size_t kBytes = 72;
  static constexpr std::size_t kPasswordAt = 1;
  static constexpr std::size_t kPasswordField = 13;
  static constexpr std::size_t kNameAt = 14;
  static constexpr std::size_t kNameField = 32;
  static constexpr std::size_t kKeyboardLayoutAt = 46;
  static constexpr std::size_t kRepeatersAt = 48;
  static constexpr std::size_t kFlagsAt = 68;
  static constexpr std::uint16_t kAutoPowerOff = 0x0001;

  std::array<std::uint8_t, kBytes> bytes{};

  // The settings of a controller that has never saved any.
  void ApplyDefaults();
  // Copies the file's data; the texts are cut at their fields.
  void Read(std::span<const std::uint8_t> data);

  std::uint8_t Brightness() const { return bytes[0]; }
  void SetBrightness(std::uint8_t percent) { bytes[0] = percent; }
  const char* Password() const { return reinterpret_cast<const char*>(&bytes[kPasswordAt]); }
  void SetPassword(const char* text, std::size_t maxChars);
  const char* Name() const { return reinterpret_cast<const char*>(&bytes[kNameAt]); }
  void SetName(const char* text, std::size_t maxChars);
  std::uint8_t KeyboardLayout() const { return bytes[kKeyboardLayoutAt]; }
  void SetKeyboardLayout(std::uint8_t layout) { bytes[kKeyboardLayoutAt] = layout; }
  std::uint32_t Repeater(std::size_t i) const;
  void SetRepeater(std::size_t i, std::uint32_t address);
  bool AutoPowerOff() const { return (Flags() & kAutoPowerOff) != 0; }
  void SetAutoPowerOff(bool on);
  std::uint16_t Flags() const;
};

// Touch calibration kept beside the configuration. Nothing reads the file it
// is saved to; it is written once for the controller's service tools.
struct CalibrationRecord {
  static constexpr std::size_t kValues = 8;
  std::array<std::uint16_t, kValues> values{0, 4095, 1000, 0, 19, 28, 237, 223};
};

}  // namespace zk
