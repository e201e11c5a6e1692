/*
 * Checks the three font tables returned by `FontTable`. Byte 0 is zero and byte 1 is the height.
 * Then come 95 entries of three bytes for characters 32..126: a width and a 16-bit bitmap offset.
 * The bitmaps, each `width * height` bits, follow packed one after another. The widths and heights
 * are fixed values written out here, and fonts outside 0..2 give an empty table.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/bytes.h"
#include "ui/fonts/fonts.h"

namespace zk {
namespace {

struct Expected {
  int font;
  int height;
  // Index c - 32 holds the width of character c.
  std::array<int, 95> widths;  // characters 32..126
};

const Expected kFonts[] = {
    {0, 19, {4,  4,  8,  9,  9,  16, 12, 4,  5,  5,  6,  9,  4,  5,  4,  4,  9,  9,  9,
             9,  9,  9,  9,  9,  9,  9,  6,  6,  9,  9,  9,  10, 16, 11, 12, 12, 12, 11,
             10, 12, 12, 4,  9,  12, 10, 13, 12, 12, 11, 12, 12, 11, 10, 12, 11, 15, 11,
             10, 9,  5,  4,  5,  9,  9,  5,  9,  10, 9,  10, 9,  5,  10, 10, 4,  4,  9,
             4,  14, 10, 10, 10, 10, 6,  9,  5,  10, 9,  13, 9,  9,  9,  6,  4,  6,  12}},
    {1, 14, {3, 3, 5, 6, 6, 9,  8, 3,  4,  4, 4, 6, 3, 4, 3, 3,  6, 6, 6, 6, 6, 6,  6, 6,
             6, 6, 3, 3, 6, 6,  6, 7,  11, 8, 7, 8, 7, 6, 6, 8,  7, 3, 6, 7, 7, 10, 7, 8,
             7, 8, 7, 7, 7, 7,  8, 10, 7,  7, 7, 4, 3, 4, 6, 6,  4, 6, 7, 6, 7, 7,  4, 7,
             7, 3, 3, 7, 3, 11, 7, 7,  7,  7, 5, 7, 4, 7, 6, 10, 6, 6, 6, 4, 3, 4,  6}},
    {2, 26, {6,  7,  10, 12, 12, 18, 16, 5,  7,  7,  9,  13, 6,  7,  6,  6,  12, 12, 12,
             12, 12, 12, 12, 12, 12, 12, 7,  7,  13, 13, 13, 13, 21, 15, 16, 16, 16, 15,
             13, 17, 16, 5,  12, 16, 13, 17, 16, 17, 15, 17, 16, 15, 15, 16, 15, 21, 15,
             15, 12, 7,  6,  7,  13, 12, 7,  12, 13, 12, 13, 12, 7,  13, 13, 5,  6,  12,
             5,  19, 13, 13, 13, 13, 8,  12, 7,  13, 13, 19, 12, 11, 11, 9,  6,  9,  16}},
};

// Heights, widths and the packing of every bitmap: each starts on the byte
// after the previous one, the first at 287, with no bits set past its end.
TEST(FontTest, TablesHaveTheFixedHeightsWidthsAndPacking) {
  for (const Expected& e : kFonts) {
    const auto table = FontTable(e.font);
    // 287 = 2 + 3*95, the first byte past the entry table, where the first bitmap must start.
    ASSERT_GT(table.size(), 287u) << "font " << e.font;
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], e.height);
    std::size_t next = 287;
    for (int c = 32; c <= 126; ++c) {
      // 3*c - 94 equals 2 + 3*(c - 32); for 'A', 65, the entry is at 101.
      const auto entry = static_cast<std::size_t>(3 * c - 94);
      const int width = table[entry];
      EXPECT_EQ(width, e.widths[static_cast<std::size_t>(c - 32)])
          << "font " << e.font << " char " << c;
      EXPECT_EQ(GetU16(table, entry + 1), next) << "font " << e.font << " char " << c;
      // For example, a font 0 space is 4 x 19 = 76 bits, so 10 bytes; the last byte uses 4 bits,
      // and its top 4 must be clear.
      const std::size_t bits = static_cast<std::size_t>(width * e.height);
      const std::size_t bytes = (bits + 7) / 8;
      ASSERT_LE(next + bytes, table.size());
      if (bits % 8 != 0) {
        EXPECT_EQ(table[next + bytes - 1] >> (bits % 8), 0) << "char " << c;
      }
      next += bytes;
    }
    // The last bitmap ends exactly at the end of the table, so no bytes are left over.
    EXPECT_EQ(next, table.size());
  }
  EXPECT_TRUE(FontTable(3).empty());
  EXPECT_TRUE(FontTable(-1).empty());
}

// A glyph with no ink would draw as a gap; only the space may be blank.
TEST(FontTest, EveryPrintableGlyphHasInk) {
  for (const Expected& e : kFonts) {
    const auto table = FontTable(e.font);
    // Starts at 33, so the space alone may have no ink.
    for (int c = 33; c <= 126; ++c) {
      const auto entry = static_cast<std::size_t>(3 * c - 94);
      const std::size_t at = GetU16(table, entry + 1);
      const std::size_t bytes = (static_cast<std::size_t>(table[entry] * e.height) + 7) / 8;
      bool ink = false;
      for (std::size_t i = 0; i < bytes; ++i) ink = ink || table[at + i] != 0;
      EXPECT_TRUE(ink) << "font " << e.font << " char " << c;
    }
  }
}

}  // namespace
}  // namespace zk
