// Screen files as the accessory control page reads them, whole and damaged.
// Each file lies at the start of a larger buffer filled with 'z': a byte of
// it in a name or a place means the reader went past the file.
#include "devices/accessory_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zk {
namespace {

// Padding byte placed after each file; seeing it in a read button means the reader went past the
// file's end.
constexpr std::uint8_t kBeyond = 'z';

// A file of `n` announced buttons; button i at (10 + i, 100 + i), picture i,
// momentary when i is odd, named "Bi" unless `unterminated`.
std::vector<std::uint8_t> Screen(std::size_t n, bool unterminated = false) {
  // Layout: byte 15 holds the count, pictures start at 52 with one byte each, then x and y as
  // two-byte pairs with the low byte first, then one behaviour byte each, then 13-byte names, so n
  // buttons need 52 + 19n bytes.
  std::vector<std::uint8_t> data(52 + 19 * n, 0);
  data[15] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    data[52 + i] = static_cast<std::uint8_t>(i);
    // Only the low byte of each pair is written; the high byte stays 0.
    data[52 + n + 2 * i] = static_cast<std::uint8_t>(10 + i);
    data[52 + 3 * n + 2 * i] = static_cast<std::uint8_t>(100 + i);
    data[52 + 5 * n + i] = static_cast<std::uint8_t>(i % 2);
    char* name = reinterpret_cast<char*>(&data[52 + 6 * n + 13 * i]);
    if (unterminated) {
      std::memset(name, 'N', 13);
    } else {
      const std::string text = "B" + std::to_string(i);
      std::memcpy(name, text.c_str(), text.size() + 1);
    }
  }
  return data;
}

AccessoryScreen ReadFirst(const std::vector<std::uint8_t>& file, std::size_t size) {
  // The span passed on covers only the first `size` bytes; the 64 padding bytes behind it are
  // there to expose any read past its end.
  std::vector<std::uint8_t> buffer(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
  buffer.resize(size + 64, kBeyond);
  return ReadAccessoryScreen(std::span(buffer).first(size));
}

// A padding byte in the high half of x or y would push it to 0x7A00 or more, hence the 0x100
// bound.
void ExpectNothingFromBeyond(const AccessoryScreen& screen) {
  for (std::size_t i = 0; i < screen.count; ++i) {
    const ScreenButton& b = screen.buttons[i];
    EXPECT_EQ(std::strchr(b.name.data(), kBeyond), nullptr) << i;
    EXPECT_NE(b.behaviour, kBeyond) << i;
    EXPECT_LT(b.x, 0x100) << i;
    EXPECT_LT(b.y, 0x100) << i;
  }
}

TEST(AccessoryScreen, AWholeFileGivesEachButtonItsPlacePictureBehaviourAndName) {
  const std::vector<std::uint8_t> file = Screen(3);
  const AccessoryScreen screen = ReadFirst(file, file.size());
  ASSERT_EQ(screen.count, 3);
  EXPECT_EQ(screen.buttons[2].x, 12);
  EXPECT_EQ(screen.buttons[2].y, 102);
  EXPECT_EQ(screen.buttons[2].image, 2);
  EXPECT_EQ(screen.buttons[1].behaviour, kScreenMomentary);
  EXPECT_STREQ(screen.buttons[2].name.data(), "B2");
}

TEST(AccessoryScreen, MoreThanEightButtonsAreReadAsLaidOutAndOnlyEightBuilt) {
  // All twenty buttons are laid out with offsets computed from n = 20, so the reader must use the
  // announced count to find the places and names of the eight it keeps.
  const std::vector<std::uint8_t> file = Screen(20);
  const AccessoryScreen screen = ReadFirst(file, file.size());
  ASSERT_EQ(screen.count, 8);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(screen.buttons[i].x, static_cast<std::int16_t>(10 + i));
    EXPECT_EQ(screen.buttons[i].y, static_cast<std::int16_t>(100 + i));
    EXPECT_EQ(screen.buttons[i].name.data(), "B" + std::to_string(i));
  }
}

TEST(AccessoryScreen, NamesWithoutTerminatorAreCutToTwelveCharacters) {
  // Each name is 13 'N' bytes with no terminator.
  const std::vector<std::uint8_t> file = Screen(2, true);
  const AccessoryScreen screen = ReadFirst(file, file.size());
  ASSERT_EQ(screen.count, 2);
  EXPECT_STREQ(screen.buttons[1].name.data(), "NNNNNNNNNNNN");
}

struct CutCase {
  const char* what;
  std::size_t announced;
  std::size_t size;
  std::uint8_t built;
};

TEST(AccessoryScreen, AFileCutShortGivesTheButtonsItHoldsAndReadsNoFurther) {
  // Worked sizes for three announced buttons: 52 + 3 holds only the pictures; 52 + 18 adds all
  // places and behaviours; the last case holds two whole names and five bytes of the third. With
  // twenty announced, 52 + 20 + 40 + 2 holds every x but only the first y, so just one button has
  // a full place.
  constexpr std::array<CutCase, 7> kCases{{
      {"empty", 3, 0, 0},
      {"no count", 3, 15, 0},
      {"count only", 3, 16, 0},
      {"pictures, no places", 3, 52 + 3, 0},
      {"one place of twenty", 20, 52 + 20 + 40 + 2, 1},
      {"names missing", 3, 52 + 18, 3},
      {"last name cut", 3, 52 + 18 + 13 * 2 + 5, 3},
  }};
  for (const CutCase& test : kCases) {
    SCOPED_TRACE(test.what);
    const std::vector<std::uint8_t> file = Screen(test.announced);
    const AccessoryScreen screen = ReadFirst(file, test.size);
    EXPECT_EQ(screen.count, test.built);
    ExpectNothingFromBeyond(screen);
  }
}

}  // namespace
}  // namespace zk
