#pragma once

#include <cstdint>
#include <span>

#include "core/frame_buffer.h"
#include "storage/file_system.h"

namespace zk {

enum FontNumber : int { kFontMedium = 0, kFontSmall = 1, kFontLarge = 2 };

// DrawText flag: centre the text in the given width.
constexpr int TextCentred = 0x02;

struct PictureDimensions {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// The drawing primitives. Everything is painted as if pixel by pixel through
// the frame buffer's SetPixel in its CurrentColour: the same cells, the same
// dirty rectangle, the same colour left current. Positions run linearly
// (y x 320 + x), so a run past the right edge continues on the next row.
// Pictures are read straight from the file system, never beyond their file.
class Drawing {
 public:
  static constexpr int kMaxTextLength = 100;
  static constexpr int kMaxImageWidth = 320;
  static constexpr int kPictureLeft = 40;

  Drawing(FrameBuffer& screen, FileSystem& fs) : screen_(screen), fs_(fs) {}

  FrameBuffer& Screen() { return screen_; }
  FileSystem& Files() { return fs_; }
  std::uint16_t CurrentColour() const { return screen_.CurrentColour(); }
  void SetCurrentColour(std::uint16_t colour) { screen_.SetCurrentColour(colour); }

  // width x height pixels from (x, y) in CurrentColour; nothing when either
  // is 0 or less.
  void FillRect(int x, int y, int width, int height);

  // Draws the set pixels of at most 100 characters of `text` in font 0, 1 or
  // 2; returns the number of characters drawn (0 for another font). Codes
  // above 126 draw as '~', codes below 32 and 128..255 as a space. With
  // TextCentred the text is centred in `width` (never starting left of 0).
  int DrawText(int font, int x, int y, const char* text, int width, int flags);
  // Sum of the glyph widths of what DrawText would draw.
  static int TextWidth(int font, const char* text);

  // A picture file (header version "1.") at full size, left edge at x 40.
  void DrawImage(int fileIndex, int y);
  // The same at two-thirds size, top-left at (x, y).
  void DrawImageReduced(int fileIndex, int x, int y);
  // width x height pixels read from `byteOffset` bytes into the file (0 is
  // the header's first byte); nothing when width is above 320.
  void DrawImageBlock(int fileIndex, std::uint32_t byteOffset, int x, int y, int width, int height);
  // Width and height from a picture file's first four data bytes; false
  // (and 0 x 0) when the file is missing or too short.
  bool PictureSize(int fileIndex, PictureDimensions& size) const;

  // width x height pixels stored row by row at `byteOffset` into the file,
  // drawn at (x, y). Reads stop at the end of the file. Shared with the
  // widget images.
  void DrawPixels(int fileIndex, std::uint64_t byteOffset, int x, int y, int width, int height);

 private:
  // One linear run of `count` pixels from position `start` in CurrentColour;
  // with onScreen false only the pixels off the screen are counted.
  void PaintRun(std::int64_t start, std::int64_t count, bool onScreen = true);
  // One linear run of the 16-bit colour words in `bytes` from `start`; the
  // last becomes CurrentColour.
  void PaintPixels(std::int64_t start, std::span<const std::uint8_t> bytes);
  // Counts the pixels from position a to b (exclusive) for the dirty
  // rectangle as if each were set; the run lies wholly before, on or after
  // the screen.
  void MarkRun(std::int64_t a, std::int64_t b);
  bool PictureVersionOk(int fileIndex) const;

  FrameBuffer& screen_;
  FileSystem& fs_;
};

}  // namespace zk
