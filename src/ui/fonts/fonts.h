#pragma once

#include <cstdint>
#include <span>

namespace zk {

// Built-in glyph tables. Byte 0 is 0, byte 1 the glyph height; from byte 2,
// 95 entries (characters 32..126) of width and 16-bit bitmap offset; each
// bitmap is a least-significant-bit-first stream of height rows of width bits.
extern const std::span<const std::uint8_t> FontMedium;  // font 0, 19 rows
extern const std::span<const std::uint8_t> FontSmall;   // font 1, 14 rows
extern const std::span<const std::uint8_t> FontLarge;   // font 2, 26 rows

// The table of font 0, 1 or 2; empty for any other number.
std::span<const std::uint8_t> FontTable(int font);

}  // namespace zk
