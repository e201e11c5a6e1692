#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zk {

class FileSystem;

// The buttons of an accessory module's screen file, as the accessory control
// page builds them: at most eight, whatever the file announces.
inline constexpr std::size_t kScreenButtons = 8;
inline constexpr std::size_t kScreenNameField = 13;  // 12 characters and the NUL

// Behaviour byte of a screen button: 1 holds the output only while pressed,
// every other value toggles it.
inline constexpr std::uint8_t kScreenMomentary = 1;

struct ScreenButton {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t image = 0;  // in "KE Buttons"
  std::uint8_t behaviour = 0;
  std::array<char, kScreenNameField> name{};
};

struct AccessoryScreen {
  std::array<ScreenButton, kScreenButtons> buttons{};
  std::uint8_t count = 0;
};

// Offsets in the file's data (behind its header): the count at 15, then from
// 52 the pictures, x, y, behaviours and names, each block as long as the count
// says. The blocks are found with the announced count, so a file with more
// buttons than the page holds is read as it is laid out; only its first eight
// are built. Nothing is read past the data: a button whose picture or place is
// missing ends the screen, a missing behaviour toggles, a missing name is empty,
// and every name is terminated at its last byte.
AccessoryScreen ReadAccessoryScreen(std::span<const std::uint8_t> data);

// The screen file `name` in the file system; no buttons when it is missing.
AccessoryScreen LoadAccessoryScreen(const FileSystem& fs, const char* name);

}  // namespace zk
