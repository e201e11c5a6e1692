#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "radio/rf_command_set.h"

namespace zk {

// What a locomotive's answers leave behind for the pages, and how the
// locomotive reply handler reads them.

// Events of the selected locomotive that pages act on and clear.
struct LocomotiveEvents {
  static constexpr std::uint16_t kControlTakenAway = 0x0001;
  static constexpr std::uint16_t kSpeedTableArrived = 0x0002;
  static constexpr std::uint16_t kLinkReported = 0x0004;

  std::uint16_t bits = 0;

  void Set(std::uint16_t event) { bits = static_cast<std::uint16_t>(bits | event); }
  void Clear(std::uint16_t event) { bits = static_cast<std::uint16_t>(bits & ~event); }
  bool Has(std::uint16_t event) const { return (bits & event) != 0; }
};

// One function button of the selected locomotive, 52 bytes as the locomotive
// sends it in configuration item 12.
struct ButtonDefinition {
  static constexpr std::size_t kBytes = 52;
  static constexpr std::size_t kNameChars = 10;
  static constexpr std::size_t kEffectChars = 31;

  std::uint8_t ButtonType = 0;  // 0 none, 1 light effect, 2 sound, 3 action
  std::uint8_t Momentary = 0;
  std::array<char, 12> ButtonName{};
  std::uint16_t ButtonIcon = 0;
  std::uint8_t ButtonFlags = 0;
  std::array<char, 32> ButtonEffect{};
  std::uint8_t ButtonParameter1 = 0;
  std::uint8_t ButtonParameter2 = 0;
  std::uint8_t ButtonParameter3 = 0;
};
inline constexpr std::size_t kButtonDefinitions = 16;
using ButtonDefinitions = std::array<ButtonDefinition, kButtonDefinitions>;

// The 52 bytes of a definition, as item 12 and the stored button tables
// carry it. Texts are cut to their limits whatever the bytes held.
ButtonDefinition ReadButtonDefinitionBytes(std::span<const std::uint8_t> bytes);
void WriteButtonDefinitionBytes(const ButtonDefinition& button,
                                std::span<std::uint8_t, ButtonDefinition::kBytes> out);

// Locomotive configuration items, read with COMMAND_GET_CONFIGURATION.
enum LocomotiveConfigurationItem : std::uint8_t {
  kLocoConfigName = 0,
  kLocoConfigPicture = 1,
  kLocoConfigPassword = 2,
  kLocoConfigOption3 = 3,
  kLocoConfigMotorCurrent = 4,
  kLocoConfigStartSpeed = 5,
  kLocoConfigTopSpeed = 6,
  kLocoConfigAcceleration = 7,
  kLocoConfigDeceleration = 8,
  kLocoConfigOption9 = 9,
  kLocoConfigMasterVolume = 10,
  kLocoConfigButtonSetup = 11,
  kLocoConfigButton = 12,
  kLocoConfigOptions = 14,
  kLocoConfigItem15 = 15,
  kLocoConfigChuffRate = 16,
  kLocoConfigDccWord = 17,
  kLocoConfigSpeedTable = 18,
  kLocoConfigQvmOptions = 19,
  kLocoConfigQvmInputs = 20,
  kLocoConfigAccessoryScreen = 100,
};

// The configuration items last received from a locomotive. Items the pages
// give a meaning to keep their number in the name until then.
struct LocomotiveConfiguration {
  static constexpr std::size_t kSpeedPoints = 21;

  std::array<char, kNameField> Name{};          // item 0
  std::array<char, kNameField> PictureName{};   // item 1
  std::array<char, kPasswordField> Password{};  // item 2
  std::uint8_t Option3 = 0;                     // item 3, 0 or 1
  std::uint16_t MotorCurrent = 0;               // item 4, mA
  std::uint16_t StartSpeed = 0;                 // item 5, 0.1 %, used while there is no speed table
  std::uint16_t TopSpeed = 0;                   // item 6
  std::uint16_t Acceleration = 0;               // item 7, 0.1 s
  std::uint16_t Deceleration = 0;               // item 8
  std::uint8_t Option9 = 0;                     // item 9, 0 or 1
  std::uint8_t MasterVolume = 0;                // item 10, percent
  std::uint16_t ButtonSetup = 0;  // item 11, compared with the stored user-defined buttons
  std::uint8_t Options = 0;       // item 14
  std::uint8_t Item15 = 0;        // kept for the sound page
  std::uint8_t ChuffRate = 0;     // item 16, percent, or 100..102 for the three-way setting
  std::uint16_t DccWord = 0;      // item 17: address in bits 0-13, mode flags 0x4000 and 0x8000
  std::array<std::uint16_t, kSpeedPoints> SpeedTable{};  // item 18, 0..1000
  std::uint8_t QvmOptions = 0;                           // item 19
  // Item 20: input 1's button and on-time in seconds, then input 2's.
  std::array<std::uint8_t, 4> QvmInputs{};
  std::array<char, kNameField> AccessoryScreen{};  // item 100
};

// Stores a GET_CONFIGURATION reply [item][value...] of the selected
// locomotive and returns the item it stored, or -1 when the item is not one
// the controller keeps (or a button number of 16 or more). Item 12 goes to
// `buttons`; item 18 sets or clears the speed-table event.
int StoreLocomotiveConfiguration(std::span<const std::uint8_t> reply,
                                 LocomotiveConfiguration& configuration, ButtonDefinitions& buttons,
                                 LocomotiveEvents& events);

// A locomotive's TAKE_CONTROL acknowledgement: the common part, then its
// state. Bytes the reply did not carry read as 0, so a short reply says "no
// state of its own" and the controller sends the locomotive its state.
struct LocomotiveTakeControlAck {
  TakeControlAck common;
  bool holdsState = false;        // data[5]
  std::int32_t speed = 0;         // data[6..7] signed, limited to 0..1000
  std::uint8_t direction = 0;     // data[8]
  std::uint16_t functions = 0;    // data[9..10]
  std::uint16_t buttonSetup = 0;  // data[11..12], configuration item 11
  std::uint8_t userLoad = 0;      // data[13], only in a reply of exactly 14 bytes
};
LocomotiveTakeControlAck ReadLocomotiveTakeControlAck(std::span<const std::uint8_t> data);

}  // namespace zk
