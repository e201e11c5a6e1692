#pragma once

#include <cstddef>
#include <cstdint>

#include "products/product_list.h"
#include "radio/locomotive_replies.h"
#include "storage/file_system.h"

namespace zk {

// What a function button does.
enum ButtonTypeValue : std::uint8_t {
  kButtonNone = 0,
  kButtonLight = 1,
  kButtonSound = 2,
  kButtonAction = 3,
};
// The action of an action button (its third parameter).
enum ButtonActionValue : std::uint8_t {
  kActionNotchUp = 0,
  kActionNotchDown = 1,
  kActionSetLoad = 2,
  kActionBrake = 3,
};
// Light buttons with these pictures are the lights that follow the direction.
inline constexpr std::uint16_t kFrontLightIcon = 3;
inline constexpr std::uint16_t kBackLightIcon = 4;

// The buttons a locomotive gets when nobody defined its own.
const ButtonDefinitions& DefaultButtonDefinitions();

// The file that keeps each locomotive's buttons, so that they need not be
// read over the air at every take control: [count] then per locomotive
// [address u32][version u16][16 definitions].
struct UserButtonsFile {
  static constexpr const char* kFileName = "User Defined Buttons";
  static constexpr std::size_t kRecordSize = 4 + 2 + kButtonDefinitions * ButtonDefinition::kBytes;

  // The table stored for `address`, when its version is `version`; false
  // (and the table unchanged) when the file, the record or that version is
  // missing. Records that would run past the file's end count as missing.
  static bool Load(const FileSystem& fs, ProductAddress address, std::uint16_t version,
                   ButtonDefinitions& table);
};

}  // namespace zk
