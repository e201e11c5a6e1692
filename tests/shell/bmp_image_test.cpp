/*
 * Checks the BMP decoder against files built by MakeBmp. A 7×5 picture must come back pixel for
 * pixel, in top-to-bottom row order, for 24- and 32-bit depths and for both row orders. Each
 * damaged copy of a good file must be refused. Reading from disk must fail for a missing file and
 * succeed for one that was written.
 */
#include "shell/bmp_image.h"

#include <gtest/gtest.h>

#include <functional>

#include "shell/bmp_test_file.h"
#include "support/fakes.h"

namespace zk {
namespace {

// Gives each pixel a colour that changes with both x and y, kept to 24 bits, so a pixel placed
// wrongly or a padding byte read as colour fails the comparison; for example (1, 1) gives 0x010203
// + 0x302010 = 0x312213.
std::uint32_t Pattern(int x, int y) {
  return static_cast<std::uint32_t>(x * 0x010203 + y * 0x302010) & 0xFFFFFF;
}

TEST(BmpImage, ReadsBothRowOrdersAndDepths) {
  // An odd width makes 24-bit rows carry padding.
  for (const int bits : {24, 32}) {
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << topDown);
      const auto file = test::MakeBmp(7, 5, bits, topDown, Pattern);
      // The decoder is told the size it expects, and the file must match it.
      const std::optional<BmpImage> image = DecodeBmp(file, 7, 5);
      ASSERT_TRUE(image);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) ASSERT_EQ(image->pixels[y * 7 + x], Pattern(x, y));
      }
    }
  }
}

TEST(BmpImage, RefusesFilesThatDoNotHoldThePicture) {
  const auto good = test::MakeBmp(7, 5, 24, false, Pattern);
  // Each damage changes one field of the standard BMP headers at its byte offset (10 pixel data
  // offset, 14 info header size, 18 width, 22 height, 26 planes, 28 bits per pixel, 30
  // compression) or cuts the file short.
  const struct {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  } cases[] = {
      {"not a bitmap", [](auto& f) { f[0] = 'X'; }},
      {"other width", [](auto& f) { PutU32(f, 18, 8); }},
      {"other height", [](auto& f) { PutU32(f, 22, 4); }},
      {"palette depth", [](auto& f) { PutU16(f, 28, 8); }},
      {"compressed", [](auto& f) { PutU32(f, 30, 1); }},
      {"two planes", [](auto& f) { PutU16(f, 26, 2); }},
      {"short header", [](auto& f) { PutU32(f, 14, 12); }},
      {"last row cut", [](auto& f) { f.pop_back(); }},
      {"pixels past the end", [](auto& f) { PutU32(f, 10, static_cast<std::uint32_t>(f.size())); }},
      {"pixels inside the header", [](auto& f) { PutU32(f, 10, 20); }},
      {"only the headers", [](auto& f) { f.resize(54); }},
      {"empty", [](auto& f) { f.clear(); }},
  };
  // The undamaged file must decode first, so each refusal below can be put down to its own single
  // damage.
  ASSERT_TRUE(DecodeBmp(good, 7, 5));
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one damage from adding to the next.
    auto file = good;
    c.damage(file);
    EXPECT_FALSE(DecodeBmp(file, 7, 5)) << c.what;
  }
}

TEST(BmpImage, MissingFileIsNoPicture) {
  test::TempFolder folder;
  EXPECT_FALSE(ReadBmpFile(folder.path() / "absent.bmp", 7, 5));
  test::WriteFile(folder.path() / "p.bmp", test::MakeBmp(7, 5, 32, true, Pattern));
  EXPECT_TRUE(ReadBmpFile(folder.path() / "p.bmp", 7, 5));
}

}  // namespace
}  // namespace zk
