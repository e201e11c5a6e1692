/*
 * Tests for `Drawing`: text, filled rectangles and pictures, checked cell by cell against a
 * `UiRig` screen. `DrawTest` clears the screen to white and offers helpers that find ink or turn
 * the screen into a string. `ReferenceDrawing` redraws each primitive one pixel at a time through
 * `FrameBuffer::SetPixel` at the linear position y*320+x. The clipping test then requires the same
 * cells, dirty rectangle and current colour from the real drawing code. `PictureTest` stores
 * pictures whose pixel colours depend on position, so a pixel drawn in the wrong place is
 * detected.
 */
#include "ui/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/bytes.h"
#include "ui/fonts/fonts.h"
#include "ui/layout_builder.h"

namespace zk::test {
namespace {

// Background and ink; a test may look only at whether a cell differs from white.
constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kInk = 0x001F;

class DrawTest : public ::testing::Test {
 protected:
  DrawTest() { rig.Clear(kWhite); }

  // Leftmost column holding ink, or -1.
  int LeftmostInk() const {
    // Columns form the outer loop, so the first hit is the smallest x with ink.
    for (int x = 0; x < FrameBuffer::kWidth; ++x) {
      for (int y = 0; y < FrameBuffer::kHeight; ++y) {
        if (rig.At(x, y) != UiRig::Cell(kWhite)) return x;
      }
    }
    return -1;
  }

  // The screen as text, for comparing two drawings.
  std::string Snapshot() const {
    // One character per pixel, row by row: '#' for any colour but white, so two drawings compare
    // by shape only.
    std::string s;
    for (int y = 0; y < FrameBuffer::kHeight; ++y) {
      for (int x = 0; x < FrameBuffer::kWidth; ++x)
        s += rig.At(x, y) == UiRig::Cell(kWhite) ? '.' : '#';
    }
    return s;
  }

  // Clears first, so the snapshot holds only this text, drawn with width 0 and no flags.
  std::string DrawnAlone(int font, const char* text, int x = 10, int y = 10) {
    rig.Clear(kWhite);
    rig.drawing.SetCurrentColour(kInk);
    rig.drawing.DrawText(font, x, y, text, 0, 0);
    return Snapshot();
  }

  UiRig rig;
};

TEST_F(DrawTest, CentredTextStartsHalfTheSpareWidthInAndNeverLeftOfZero) {
  // Twenty digits of the small font are 120 pixels wide.
  const std::string text(20, '0');
  ASSERT_EQ(Drawing::TextWidth(kFontSmall, text.c_str()), 120);
  rig.drawing.SetCurrentColour(kInk);
  rig.drawing.DrawText(kFontSmall, 100, 10, text.c_str(), 0, 0);
  // A glyph may start with blank columns, so the gap between the requested x and the first ink is
  // measured once, uncentred, and added to each expected start.
  const int inkOffset = LeftmostInk() - 100;

  struct Case {
    int x;
    int start;
  };
  // The text is 120 wide in a 100-wide box, so the spare width is -20 and half of it is -10. From
  // x 50 the text starts at 40; from x 5 it would start at -5 and is held at 0.
  for (const Case c : {Case{50, 40}, Case{5, 0}}) {
    rig.Clear(kWhite);
    rig.drawing.SetCurrentColour(kInk);
    rig.drawing.DrawText(kFontSmall, c.x, 10, text.c_str(), 100, TextCentred);
    EXPECT_EQ(LeftmostInk(), c.start + inkOffset) << "x " << c.x;
  }
}

// With 101 characters only 100 are drawn and measured; 'i' is 4 pixels wide in the medium font, so
// the width is 400, and empty text draws 0 characters.
TEST_F(DrawTest, TextLengthIsLimitedTo100Characters) {
  const std::string text(101, 'i');
  rig.drawing.SetCurrentColour(kInk);
  EXPECT_EQ(rig.drawing.DrawText(kFontMedium, 0, 0, text.c_str(), 0, 0), 100);
  EXPECT_EQ(Drawing::TextWidth(kFontMedium, text.c_str()), 100 * 4);
  EXPECT_EQ(rig.drawing.DrawText(kFontMedium, 0, 0, "", 0, 0), 0);
}

TEST_F(DrawTest, CodesOutsideTheFontDrawAsSpaceOrTilde) {
  // A newline is below 32 and draws as a space, and 0x7F is above 126 and draws as '~'. 0xC8 is
  // negative as a signed char and so draws as a space. The string is split so that 'B', a hex
  // digit, is not read as part of the escape.
  EXPECT_EQ(DrawnAlone(kFontMedium, "A\nB"), DrawnAlone(kFontMedium, "A B"));
  EXPECT_EQ(DrawnAlone(kFontMedium, "A\x7F"), DrawnAlone(kFontMedium, "A~"));
  EXPECT_EQ(DrawnAlone(kFontMedium,
                       "A\xC8"
                       "B"),
            DrawnAlone(kFontMedium, "A B"));
}

TEST_F(DrawTest, UnknownFontDrawsNothing) {
  rig.drawing.SetCurrentColour(kInk);
  // Fonts 3 and -1 have no table: no characters are counted, no ink is drawn and the screen is not
  // marked dirty.
  EXPECT_EQ(rig.drawing.DrawText(3, 10, 10, "Text", 0, 0), 0);
  EXPECT_EQ(rig.drawing.DrawText(-1, 10, 10, "Text", 0, 0), 0);
  EXPECT_EQ(LeftmostInk(), -1);
  EXPECT_FALSE(rig.screen->ScreenDirty);
}

// The screen starts in a colour other than white, and every cell of the 5 x 26 box must be either
// ink or that colour, so clear bits of a glyph leave the cell untouched.
TEST_F(DrawTest, TextOnlySetsGlyphPixels) {
  rig.Clear(0x07E0);
  rig.drawing.SetCurrentColour(kInk);
  rig.drawing.DrawText(kFontLarge, 0, 0, "l", 0, 0);
  int ink = 0;
  int background = 0;
  for (int y = 0; y < 26; ++y) {
    for (int x = 0; x < 5; ++x) {
      ink += rig.At(x, y) == UiRig::Cell(kInk) ? 1 : 0;
      background += rig.At(x, y) == UiRig::Cell(0x07E0) ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(ink + background, 5 * 26);
}

// Pixels are placed by linear position, so a run from x 318 four wide fills 318 and 319, then 0
// and 1 of the next row.
TEST_F(DrawTest, RunsPastTheRightEdgeContinueOnTheNextRow) {
  rig.drawing.SetCurrentColour(kInk);
  rig.drawing.FillRect(318, 10, 4, 1);
  EXPECT_EQ(rig.At(318, 10), UiRig::Cell(kInk));
  EXPECT_EQ(rig.At(319, 10), UiRig::Cell(kInk));
  EXPECT_EQ(rig.At(0, 11), UiRig::Cell(kInk));
  EXPECT_EQ(rig.At(1, 11), UiRig::Cell(kInk));
  EXPECT_EQ(rig.CountColour(kInk), 4);

  // A zero width or zero height draws nothing, so the count stays 4.
  rig.drawing.FillRect(5, 5, 0, 10);
  rig.drawing.FillRect(5, 5, 10, 0);
  EXPECT_EQ(rig.CountColour(kInk), 4);
}

// FillRect skips the work for pixels off the screen; the screen and the dirty
// rectangle must still come out as if every pixel had gone through SetPixel.
TEST_F(DrawTest, FillRectOffTheScreenMarksTheSameDirtyRectangleAsEveryPixel) {
  struct Case {
    int x, y, width, height;
  };
  // Cases start far left or above the screen, straddle every edge, run past the bottom, are wider
  // than the screen, or cover it exactly.
  const Case cases[] = {{-700, -3, 1000, 5},  {100, 235, 700, 10}, {-5, 0, 3, 2},
                        {-330, -2, 20, 1},    {310, 239, 400, 3},  {0, -1, 320, 1},
                        {-1000, 200, 30, 60}, {200, 400, 50, 2},   {-320, 1, 1, 1},
                        {319, 240, 400, 2},   {-641, 0, 700, 1},   {-1, -2, 1, 3},
                        {-319, -1, 640, 1},   {0, 240, 2, 1},      {-200, -100, 320, 400},
                        {5, -30, 32767, 60},  {0, 0, 320, 240}};
  for (const Case& c : cases) {
    FrameBuffer reference;
    reference.SetCurrentColour(kInk);
    // The reference puts each pixel at its linear position, as `SetPixel` would place it one by
    // one.
    for (int row = 0; row < c.height; ++row) {
      for (int i = 0; i < c.width; ++i) {
        const int p = (c.y + row) * 320 + c.x + i;
        reference.SetPixel(p % 320, p / 320);
      }
    }
    // `Clear(0)` also clears `ScreenDirty`, so only this fill can set it.
    rig.Clear(0);
    rig.drawing.SetCurrentColour(kInk);
    rig.drawing.FillRect(c.x, c.y, c.width, c.height);
    const DirtyRectangle a = rig.screen->DirtyRect;
    const DirtyRectangle b = reference.DirtyRect;
    EXPECT_EQ(rig.screen->ScreenDirty, reference.ScreenDirty);
    EXPECT_EQ(std::tie(a.left, a.top, a.right, a.bottom),
              std::tie(b.left, b.top, b.right, b.bottom))
        << c.x << "," << c.y << " " << c.width << "x" << c.height;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) ASSERT_EQ(rig.At(x, y), reference.Cell(x, y)) << x << "," << y;
    }
  }
}

// The primitives pixel by pixel, the plain way: every pixel through SetPixel
// at its linear position. The drawing code skips work for whole rows and for
// pixels off the screen; what it draws and marks must not differ from this.
class ReferenceDrawing {
 public:
  explicit ReferenceDrawing(FrameBuffer& screen) : screen_(screen) {}

  // Every pixel goes through `Set` at its linear position, so rows wider than the screen wrap onto
  // the next row.
  void Fill(int x, int y, int width, int height) {
    for (int row = 0; row < height; ++row) {
      for (int i = 0; i < width; ++i) Set(Position(x + i, y + row));
    }
  }

  // Each byte is read as a signed char and clamped into 32..126, so bytes from 0x80 up draw as a
  // space. Entry 2 + 3*(code-32) holds a width byte and a 16-bit bitmap offset. Bits are read
  // lowest first, `width` to a row for `table[1]` rows, and the bit count runs on across rows.
  void Text(int font, int x, int y, const std::string& text) {
    const auto table = FontTable(font);
    for (const char c : text) {
      const int code = std::clamp(static_cast<int>(static_cast<signed char>(c)), 32, 126);
      const std::size_t entry = 2 + 3 * static_cast<std::size_t>(code - 32);
      const int width = table[entry];
      const std::size_t bitmap = GetU16(table, entry + 1);
      std::size_t bit = 0;
      for (int r = 0; r < table[1]; ++r) {
        for (int col = 0; col < width; ++col, ++bit) {
          if (((table[bitmap + bit / 8] >> (bit % 8)) & 1) != 0) Set(Position(x + col, y + r));
        }
      }
      // The next glyph starts right after this one's width, with no gap.
      x += width;
    }
  }

  // `colours` row by row, `width` to a row, as far as the list goes.
  void Pixels(const std::vector<std::uint16_t>& colours, int width, int x, int y) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const int row = static_cast<int>(i) / width;
      const int column = static_cast<int>(i) % width;
      // The colour is set before each pixel, so the last pixel's colour is left current.
      screen_.SetCurrentColour(colours[i]);
      Set(Position(x + column, y + row));
    }
  }

  // Two of every three rows, and two of every three pixels counted across rows.
  void Reduced(const std::vector<std::uint16_t>& colours, int width, int height, int x, int y) {
    int pixelCounter = 3;
    int outRow = 0;
    for (int r = 0; r < height; ++r) {
      if (r % 3 == 2) continue;
      // Output rows count only kept rows, so a dropped row leaves no gap.
      std::int64_t position = Position(x, y + outRow);
      for (int i = 0; i < width; ++i) {
        if (--pixelCounter <= 0) {
          pixelCounter = 3;
          continue;
        }
        screen_.SetCurrentColour(colours[static_cast<std::size_t>(r * width + i)]);
        Set(position++);
      }
      ++outRow;
    }
  }

 private:
  // 64-bit, so positions built from coordinates as large as 32767 cannot overflow `int`.
  static std::int64_t Position(std::int64_t x, std::int64_t y) { return y * 320 + x; }
  void Set(std::int64_t p) {
    // C++ division truncates toward zero, so a negative position gives a negative x or y; it does
    // not wrap to the row above.
    screen_.SetPixel(static_cast<int>(p % 320), static_cast<int>(p / 320));
  }

  FrameBuffer& screen_;
};

// Every primitive at places around and across each edge of the screen, on a
// clean screen and on one already dirty: the cells, the dirty rectangle and
// the colour left current must be those of the reference drawing.
TEST_F(DrawTest, PrimitivesClippedAtEveryEdgeMatchTheReferenceDrawing) {
  constexpr int kPictureWidth = 23;
  constexpr int kPictureHeight = 17;
  // A colour that changes with both x and y, so a pixel drawn from the wrong place shows.
  auto colour = [](int x, int y) { return static_cast<std::uint16_t>(x * 2731 + y * 977 + 1); };
  const int picture = rig.Store(PictureFile("P", kPictureWidth, kPictureHeight,
                                            Pixels(kPictureWidth, kPictureHeight, colour)));
  // 320 wide: drawn at x 40 by `DrawImage`, each row runs past the right edge and wraps.
  const int wide = rig.Store(PictureFile("W", 320, 9, Pixels(320, 9, colour)));
  // Claims 23 x 17 but holds only 5 rows and a part of the sixth.
  Bytes shortPixels = Pixels(kPictureWidth, 5, colour);
  for (int i = 0; i < 7; ++i) Append16(shortPixels, colour(i, 5));
  const int cut = rig.Store(PictureFile("C", kPictureWidth, kPictureHeight, shortPixels));
  auto coloursOf = [&](int width, int height, int pixels) {
    std::vector<std::uint16_t> out;
    for (int i = 0; i < width * height && i < pixels; ++i)
      out.push_back(colour(i % width, i / width));
    return out;
  };
  // 1 << 30 is beyond any pixel count here, so all pixels of the picture are listed.
  const auto pictureColours = coloursOf(kPictureWidth, kPictureHeight, 1 << 30);
  const auto wideColours = coloursOf(320, 9, 1 << 30);
  const auto cutColours = coloursOf(kPictureWidth, kPictureHeight, kPictureWidth * 5 + 7);
  const auto dataOf = [&](int file) {
    // Pixels start after the header and the two 16-bit size words written by `PictureFile`.
    return static_cast<std::uint32_t>(rig.fs.FsHeaderLength(file)) + 4;
  };
  const std::string text = "Wg|~ i";

  struct Primitive {
    const char* name;
    std::function<void(Drawing&, int, int)> draw;
    std::function<void(ReferenceDrawing&, int, int)> reference;
  };
  // Each primitive is paired with its reference. The wide fill is 333 wide, so every row wraps.
  // `DrawImage` takes no x, and its reference places the picture at 40.
  const Primitive primitives[] = {
      {"fill", [](Drawing& d, int x, int y) { d.FillRect(x, y, 37, 21); },
       [](ReferenceDrawing& r, int x, int y) { r.Fill(x, y, 37, 21); }},
      {"wide fill", [](Drawing& d, int x, int y) { d.FillRect(x, y, 333, 4); },
       [](ReferenceDrawing& r, int x, int y) { r.Fill(x, y, 333, 4); }},
      {"text", [&](Drawing& d, int x, int y) { d.DrawText(kFontMedium, x, y, text.c_str(), 0, 0); },
       [&](ReferenceDrawing& r, int x, int y) { r.Text(kFontMedium, x, y, text); }},
      {"large text",
       [&](Drawing& d, int x, int y) { d.DrawText(kFontLarge, x, y, text.c_str(), 0, 0); },
       [&](ReferenceDrawing& r, int x, int y) { r.Text(kFontLarge, x, y, text); }},
      {"block",
       [&](Drawing& d, int x, int y) {
         d.DrawImageBlock(picture, dataOf(picture), x, y, kPictureWidth, kPictureHeight);
       },
       [&](ReferenceDrawing& r, int x, int y) { r.Pixels(pictureColours, kPictureWidth, x, y); }},
      {"cut block",
       [&](Drawing& d, int x, int y) {
         d.DrawImageBlock(cut, dataOf(cut), x, y, kPictureWidth, kPictureHeight);
       },
       [&](ReferenceDrawing& r, int x, int y) { r.Pixels(cutColours, kPictureWidth, x, y); }},
      {"picture", [&](Drawing& d, int, int y) { d.DrawImage(wide, y); },
       [&](ReferenceDrawing& r, int, int y) { r.Pixels(wideColours, 320, 40, y); }},
      {"reduced", [&](Drawing& d, int x, int y) { d.DrawImageReduced(picture, x, y); },
       [&](ReferenceDrawing& r, int x, int y) {
         r.Reduced(pictureColours, kPictureWidth, kPictureHeight, x, y);
       }},
  };
  // Far off the screen, just off and on each edge, inside, and one past the last column or row.
  const int xs[] = {-400, -40, -5, 0, 1, 150, 290, 310, 319, 320, 700};
  const int ys[] = {-300, -25, -3, 0, 1, 100, 225, 235, 239, 240, 260};
  for (const Primitive& primitive : primitives) {
    for (const bool dirtyBefore : {false, true}) {
      for (const int x : xs) {
        for (const int y : ys) {
          rig.Clear(0x1234);
          // One pixel already set, so the drawing must widen the existing dirty rectangle, not
          // replace it.
          if (dirtyBefore) rig.screen->SetPixel(160, 120);
          // The reference starts as a copy of the screen, dirty state included.
          FrameBuffer reference = *rig.screen;
          reference.SetCurrentColour(kInk);
          rig.drawing.SetCurrentColour(kInk);
          ReferenceDrawing expected(reference);
          primitive.reference(expected, x, y);
          primitive.draw(rig.drawing, x, y);

          SCOPED_TRACE(testing::Message() << primitive.name << " at " << x << "," << y
                                          << (dirtyBefore ? " on a dirty screen" : ""));
          const DirtyRectangle a = rig.screen->DirtyRect;
          const DirtyRectangle b = reference.DirtyRect;
          ASSERT_EQ(rig.screen->ScreenDirty, reference.ScreenDirty);
          // The rectangle is compared only when dirty; while clean its fields are not checked.
          if (reference.ScreenDirty) {
            ASSERT_EQ(std::tie(a.left, a.top, a.right, a.bottom),
                      std::tie(b.left, b.top, b.right, b.bottom));
          }
          // Pictures set a colour for each pixel, so the colour left current must match the
          // reference's last one.
          ASSERT_EQ(rig.drawing.CurrentColour(), reference.CurrentColour());
          for (int py = 0; py < 240; ++py) {
            for (int px = 0; px < 320; ++px) {
              ASSERT_EQ(rig.At(px, py), reference.Cell(px, py)) << px << "," << py;
            }
          }
        }
      }
    }
  }
}

TEST_F(DrawTest, HugeFillRectFinishes) {
  rig.drawing.SetCurrentColour(kInk);
  // The fill spans from -32768 across 65535 pixels each way and must finish with every cell in
  // ink.
  rig.drawing.FillRect(-32768, -32768, 65535, 65535);
  EXPECT_EQ(rig.CountColour(kInk), 320 * 240);
}

class PictureTest : public DrawTest {
 protected:
  static std::uint16_t Colour(int x, int y) {
    // For example, pixel (3, 2) is 0x0800*2 + 3 + 1 = 0x1004; each pixel of the small test
    // pictures gets its own colour.
    return static_cast<std::uint16_t>(0x0800 * y + x + 1);
  }
  int StorePicture(int width, int height, const char* version = "1.0") {
    return rig.Store(PictureFile("P", width, height, Pixels(width, height, Colour), version));
  }
};

TEST_F(PictureTest, FullSizeAtX40AndCurrentColourLeftAtTheLastPixel) {
  const int file = StorePicture(4, 3);
  // `DrawImage` places the picture at x 40 on the given row; the cells at 39 and 44 beside it must
  // stay white.
  rig.drawing.DrawImage(file, 20);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(rig.At(40 + x, 20 + y), UiRig::Cell(Colour(x, y)));
  }
  EXPECT_EQ(rig.At(39, 20), UiRig::Cell(kWhite));
  EXPECT_EQ(rig.At(44, 20), UiRig::Cell(kWhite));
  EXPECT_EQ(rig.drawing.CurrentColour(), Colour(3, 2));
  PictureDimensions size;
  EXPECT_TRUE(rig.drawing.PictureSize(file, size));
  EXPECT_EQ(size.width, 4);
  EXPECT_EQ(size.height, 3);
}

TEST_F(PictureTest, OnlyVersionOnePicturesAreDrawn) {
  // Each picture is stored and drawn at once, then drawn reduced by its index, the last file; none
  // of these versions may draw.
  for (const char* version : {"2.0", "1", "", "10"}) {
    rig.drawing.DrawImage(StorePicture(4, 3, version), 20);
    rig.drawing.DrawImageReduced(rig.fs.FsFileCount() - 1, 0, 0);
  }
  rig.drawing.DrawImage(-1, 20);
  EXPECT_EQ(LeftmostInk(), -1);
  // Of the versions tried, only "1.5a" draws; "1" and "10" do not.
  rig.drawing.DrawImage(StorePicture(4, 3, "1.5a"), 20);
  EXPECT_EQ(LeftmostInk(), 40);
}

TEST_F(PictureTest, ReducedThreeByThreeDrawsTheFirstTwoPixelsOfTheFirstTwoRows) {
  rig.drawing.DrawImageReduced(StorePicture(3, 3), 100, 50);
  EXPECT_EQ(rig.At(100, 50), UiRig::Cell(Colour(0, 0)));
  EXPECT_EQ(rig.At(101, 50), UiRig::Cell(Colour(1, 0)));
  EXPECT_EQ(rig.At(100, 51), UiRig::Cell(Colour(0, 1)));
  EXPECT_EQ(rig.At(101, 51), UiRig::Cell(Colour(1, 1)));
  EXPECT_EQ(320 * 240 - rig.CountColour(kWhite), 4);
}

TEST_F(PictureTest, ReducedPixelCounterRunsOnAcrossRows) {
  // Width 4: row 0 keeps columns 0, 1, 3; row 1 continues the count and
  // keeps 0, 2, 3.
  rig.drawing.DrawImageReduced(StorePicture(4, 2), 0, 0);
  EXPECT_EQ(rig.At(0, 0), UiRig::Cell(Colour(0, 0)));
  EXPECT_EQ(rig.At(1, 0), UiRig::Cell(Colour(1, 0)));
  EXPECT_EQ(rig.At(2, 0), UiRig::Cell(Colour(3, 0)));
  EXPECT_EQ(rig.At(0, 1), UiRig::Cell(Colour(0, 1)));
  EXPECT_EQ(rig.At(1, 1), UiRig::Cell(Colour(2, 1)));
  EXPECT_EQ(rig.At(2, 1), UiRig::Cell(Colour(3, 1)));
}

TEST_F(PictureTest, BlockReadsFromTheGivenFileOffset) {
  const int file = StorePicture(4, 3);
  const auto data = static_cast<std::uint32_t>(rig.fs.FsHeaderLength(file)) + 4;
  // Row 1 of the picture, as a 2 x 2 block at (7, 9).
  rig.drawing.DrawImageBlock(file, data + 4 * 2, 7, 9, 2, 2);
  EXPECT_EQ(rig.At(7, 9), UiRig::Cell(Colour(0, 1)));
  EXPECT_EQ(rig.At(8, 9), UiRig::Cell(Colour(1, 1)));
  EXPECT_EQ(rig.At(7, 10), UiRig::Cell(Colour(2, 1)));
  EXPECT_EQ(rig.At(8, 10), UiRig::Cell(Colour(3, 1)));
}

TEST_F(PictureTest, EveryColourWordDrawsAsItsExpandedCell) {
  auto word = [](int x, int y) { return static_cast<std::uint16_t>(y * 256 + x); };
  // Each colour y*256+x is a different 16-bit word, so the 65,536 pixels cover every word once.
  const int file = rig.Store(PictureFile("A", 256, 256, Pixels(256, 256, word)));
  ASSERT_GE(file, 0);
  const auto data = static_cast<std::uint32_t>(rig.fs.FsHeaderLength(file)) + 4;
  // The screen is 240 rows high, so the picture is drawn as four 256 x 64 blocks, each from
  // 64*256*2 bytes further into the data.
  for (int quarter = 0; quarter < 4; ++quarter) {
    rig.drawing.DrawImageBlock(file, data + quarter * 64 * 256 * 2, 0, 0, 256, 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(rig.At(x, y), UiRig::Cell(word(x, quarter * 64 + y))) << x << "," << y;
      }
    }
  }
}

TEST_F(PictureTest, BadSizesAndShortFilesDrawOnlyWhatTheFileHolds) {
  // Width 65,535 and a block wider than 320 draw nothing.
  const int wide = rig.Store(PictureFile("W", 65535, 2, Pixels(8, 1, Colour)));
  rig.drawing.DrawImage(wide, 0);
  rig.drawing.DrawImageReduced(wide, 0, 0);
  rig.drawing.DrawImageBlock(wide, 0, 0, 0, 321, 1);
  EXPECT_EQ(LeftmostInk(), -1);

  // A picture claiming 10 x 60,000 pixels with only 25 in the file: the reads
  // stop at the end of the file.
  const int file = rig.Store(PictureFile("S", 10, 60000, Pixels(5, 5, Colour)));
  // Only the 25 pixels in the file are drawn, from the start of the picture.
  rig.drawing.DrawImage(file, 0);
  EXPECT_EQ(320 * 240 - rig.CountColour(kWhite), 25);
  // An offset near the top of 32-bit range and file 99, which is not stored, draw nothing more.
  rig.drawing.DrawImageBlock(file, 0xFFFFFFF0u, 0, 100, 10, 10);
  rig.drawing.DrawImageBlock(99, 0, 0, 100, 10, 10);
  EXPECT_EQ(320 * 240 - rig.CountColour(kWhite), 25);

  PictureDimensions size;
  // A picture header with no size words, and index -1, give no size.
  EXPECT_FALSE(rig.drawing.PictureSize(rig.Store(Header("T", "Picture", "1.0")), size));
  EXPECT_FALSE(rig.drawing.PictureSize(-1, size));
}

}  // namespace
}  // namespace zk::test
