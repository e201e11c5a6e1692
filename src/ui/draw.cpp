#include "ui/draw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/bytes.h"
#include "ui/fonts/fonts.h"

namespace zk {

namespace {

constexpr std::int64_t kRow = FrameBuffer::kWidth;
constexpr std::int64_t kScreenPixels = kRow * FrameBuffer::kHeight;
constexpr int kGlyphTableStart = 2;
constexpr int kFirstCode = 32;
constexpr int kLastCode = 126;

// Character code as the controller takes it: a signed byte, with everything
// outside 32..126 drawn as a neighbouring glyph.
int GlyphCode(char c) {
  const int code = static_cast<signed char>(c);
  if (code > kLastCode) return kLastCode;
  if (code < kFirstCode) return kFirstCode;
  return code;
}

struct Glyph {
  int width = 0;
  std::size_t bitmap = 0;
};

Glyph GlyphOf(std::span<const std::uint8_t> table, int code) {
  const auto entry = static_cast<std::size_t>(kGlyphTableStart + 3 * (code - kFirstCode));
  return {table[entry], GetU16(table, entry + 1)};
}

// A colour word's cell is the sum of the cells of its low and its high byte
// (the green bits either byte holds do not carry into each other), so two
// small tables expand a picture's pixels without a 64 K-entry one.
struct ByteCells {
  std::array<std::uint32_t, 256> low{};
  std::array<std::uint32_t, 256> high{};
};

constexpr ByteCells MakeByteCells() {
  ByteCells t;
  for (std::uint32_t b = 0; b < 256; ++b) {
    t.low[b] = FrameBuffer::ExpandColour(static_cast<std::uint16_t>(b));
    t.high[b] = FrameBuffer::ExpandColour(static_cast<std::uint16_t>(b << 8));
  }
  return t;
}

constexpr ByteCells kByteCells = MakeByteCells();

// `count` cells from `out` set to `cell`, four to a store.
void FillCells(std::uint32_t* out, std::size_t count, std::uint32_t cell) {
  const std::array<std::uint32_t, 4> four{cell, cell, cell, cell};
  for (; count >= 4; count -= 4, out += 4) std::memcpy(out, four.data(), sizeof four);
  for (; count > 0; --count) *out++ = cell;
}

// Widest glyph whose row, at any bit offset, fits one 64-bit word.
constexpr int kMaxFastGlyph = 56;

// The row of `glyph` starting `bit` bits into its bitmap, its first pixel in
// bit 0. The glyph's bitmap lies wholly in the table.
std::uint64_t GlyphRowBits(std::span<const std::uint8_t> table, const Glyph& glyph,
                           std::size_t bit) {
  const std::size_t from = glyph.bitmap + bit / 8;
  const std::size_t shift = bit % 8;
  const std::size_t bytes = (shift + static_cast<std::size_t>(glyph.width) + 7) / 8;
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < bytes; ++k) word |= std::uint64_t{table[from + k]} << (8 * k);
  return (word >> shift) & ((std::uint64_t{1} << glyph.width) - 1);
}

int TextLength(const char* text) {
  int n = 0;
  if (text != nullptr) {
    while (n < Drawing::kMaxTextLength && text[n] != '\0') ++n;
  }
  return n;
}

}  // namespace

void Drawing::MarkRun(std::int64_t a, std::int64_t b) {
  if (a >= b) return;
  // Marking the first pixel, then the first and last of the rest and the
  // pixels of the rest at the extreme columns, gives the same rectangle as
  // marking every one of them. (The first mark of a clean screen stands for
  // a clamped position, so the rest is taken apart from it.)
  auto mark = [this](std::int64_t p) {
    screen_.MarkDirty(static_cast<int>(p % kRow), static_cast<int>(p / kRow));
  };
  mark(a);
  const std::int64_t s = a + 1;
  if (s >= b) return;
  auto markIn = [&](std::int64_t p) {
    if (p < b) mark(p);
  };
  mark(s);
  if (s >= 0) {
    const std::int64_t rowEnd = s + (kRow - 1 - s % kRow);
    markIn(rowEnd);
    markIn(rowEnd + 1);
  } else {
    // Truncating division: x is 0 at a multiple of 320, then -319 after it.
    const std::int64_t zero = -((-s) / kRow) * kRow;
    markIn(zero);
    markIn(zero + 1);
  }
  mark(b - 1);
}

void Drawing::PaintRun(std::int64_t start, std::int64_t count, bool onScreen) {
  if (count <= 0) return;
  const std::int64_t end = start + count;
  // Pixels off the screen write nothing but still count for the dirty
  // rectangle.
  MarkRun(start, std::min<std::int64_t>(end, 0));
  const std::int64_t from = std::max<std::int64_t>(start, 0);
  const std::int64_t to = std::min(end, kScreenPixels);
  if (onScreen && from < to) {
    MarkRun(from, to);
    FillCells(screen_.Cells().data() + from, static_cast<std::size_t>(to - from),
              screen_.CurrentCell());
  }
  MarkRun(std::max(start, kScreenPixels), end);
}

void Drawing::PaintPixels(std::int64_t start, std::span<const std::uint8_t> bytes) {
  const auto count = static_cast<std::int64_t>(bytes.size() / 2);
  if (count == 0) return;
  const std::int64_t end = start + count;
  MarkRun(start, std::min<std::int64_t>(end, 0));
  const std::int64_t from = std::max<std::int64_t>(start, 0);
  const std::int64_t to = std::min(end, kScreenPixels);
  if (from < to) {
    MarkRun(from, to);
    std::uint32_t* out = screen_.Cells().data() + from;
    const std::uint8_t* in = bytes.data() + 2 * (from - start);
    for (std::int64_t n = to - from; n > 0; --n, in += 2) {
      *out++ = kByteCells.low[in[0]] + kByteCells.high[in[1]];
    }
  }
  MarkRun(std::max(start, kScreenPixels), end);
  screen_.SetCurrentColour(GetU16(bytes, bytes.size() - 2));
}

void Drawing::FillRect(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const std::int64_t first = std::int64_t{y} * kRow + x;
  if (width < kRow) {
    for (int row = 0; row < height; ++row) PaintRun(first + row * kRow, width);
    return;
  }
  // Rows a screen wide or wider overlap, so painting every row would paint
  // the same pixels again: after the first row, whose first pixel may stand
  // for the dirty rectangle, the later rows' screen pixels are one run.
  PaintRun(first, width);
  if (height == 1) return;
  for (int row = 1; row < height; ++row) PaintRun(first + row * kRow, width, false);
  const std::int64_t from = first + kRow;
  const std::int64_t to = first + std::int64_t{height - 1} * kRow + width;
  PaintRun(std::max<std::int64_t>(from, 0),
           std::min(to, kScreenPixels) - std::max<std::int64_t>(from, 0));
}

int Drawing::TextWidth(int font, const char* text) {
  const auto table = FontTable(font);
  if (table.empty()) return 0;
  const int length = TextLength(text);
  int total = 0;
  for (int i = 0; i < length; ++i) total += GlyphOf(table, GlyphCode(text[i])).width;
  return total;
}

int Drawing::DrawText(int font, int x, int y, const char* text, int width, int flags) {
  const auto table = FontTable(font);
  if (table.empty()) return 0;
  const int length = TextLength(text);
  const int height = table[1];
  if ((flags & TextCentred) != 0) {
    x += (width - TextWidth(font, text)) / 2;
    if (x < 0) x = 0;
  }
  const auto cells = screen_.Cells();
  const std::uint32_t ink = screen_.CurrentCell();
  // Bounding box of the pixels written straight into the cells, marked once
  // at the end. Those are glyph rows wholly inside one screen row, once the
  // screen is dirty; every other pixel goes through SetPixel.
  int left = FrameBuffer::kWidth;
  int right = -1;
  int top = FrameBuffer::kHeight;
  int bottom = -1;
  for (int i = 0; i < length; ++i) {
    const Glyph glyph = GlyphOf(table, GlyphCode(text[i]));
    const bool inTable =
        glyph.bitmap + (static_cast<std::size_t>(height * glyph.width) + 7) / 8 <= table.size();
    std::size_t bit = 0;
    for (int r = 0; r < height; ++r) {
      std::int64_t position = (std::int64_t{y} + r) * kRow + x;
      const std::int64_t column = position % kRow;
      if (inTable && glyph.width <= kMaxFastGlyph && screen_.ScreenDirty && position >= 0 &&
          column + glyph.width <= kRow && position + glyph.width <= kScreenPixels) {
        std::uint64_t bits = GlyphRowBits(table, glyph, bit);
        bit += static_cast<std::size_t>(glyph.width);
        if (bits == 0) continue;
        const int row = static_cast<int>(position / kRow);
        left = std::min(left, static_cast<int>(column) + std::countr_zero(bits));
        right =
            std::max(right, static_cast<int>(column) + static_cast<int>(std::bit_width(bits)) - 1);
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        for (; bits != 0; bits &= bits - 1) {
          cells[static_cast<std::size_t>(position + std::countr_zero(bits))] = ink;
        }
        continue;
      }
      for (int c = 0; c < glyph.width; ++c, ++bit, ++position) {
        const std::size_t byte = glyph.bitmap + bit / 8;
        if (byte < table.size() && ((table[byte] >> (bit % 8)) & 1) != 0) {
          screen_.SetPixel(static_cast<int>(position % kRow), static_cast<int>(position / kRow));
        }
      }
    }
    x += glyph.width;
  }
  if (right >= 0) {
    screen_.MarkDirty(left, top);
    screen_.MarkDirty(right, bottom);
  }
  return length;
}

bool Drawing::PictureVersionOk(int fileIndex) const {
  std::array<char, 8> version{};
  if (fs_.FsGetHeaderField(fileIndex, 3, version) == 0) return false;
  return version[0] == '1' && version[1] == '.';
}

bool Drawing::PictureSize(int fileIndex, PictureDimensions& size) const {
  size = {};
  if (fileIndex < 0) return false;
  const std::uint64_t data = static_cast<std::uint64_t>(fs_.FsHeaderLength(fileIndex));
  if (data + 4 > fs_.FsFileLength(fileIndex)) return false;
  std::array<std::uint8_t, 4> bytes;
  fs_.FsReadFile(fileIndex, static_cast<std::uint32_t>(data), bytes);
  size = {GetU16(bytes, 0), GetU16(bytes, 2)};
  return true;
}

void Drawing::DrawPixels(int fileIndex, std::uint64_t byteOffset, int x, int y, int width,
                         int height) {
  if (fileIndex < 0 || width <= 0 || width > kMaxImageWidth || height <= 0) return;
  const std::uint64_t length = fs_.FsFileLength(fileIndex);
  std::array<std::uint8_t, kMaxImageWidth * 2> row;
  for (int r = 0; r < height; ++r) {
    const std::uint64_t at = byteOffset + static_cast<std::uint64_t>(r) * width * 2;
    if (at >= length) return;
    const auto pixels = static_cast<int>(std::min<std::uint64_t>(width, (length - at) / 2));
    const auto bytes = std::span(row).first(static_cast<std::size_t>(pixels) * 2);
    fs_.FsReadFile(fileIndex, static_cast<std::uint32_t>(at), bytes);
    PaintPixels((std::int64_t{y} + r) * kRow + x, bytes);
    if (pixels < width) return;
  }
}

void Drawing::DrawImage(int fileIndex, int y) {
  if (fileIndex < 0 || !PictureVersionOk(fileIndex)) return;
  fs_.FsServiceUntilIdle();
  PictureDimensions size;
  if (!PictureSize(fileIndex, size)) return;
  const auto data = static_cast<std::uint64_t>(fs_.FsHeaderLength(fileIndex)) + 4;
  DrawPixels(fileIndex, data, kPictureLeft, y, size.width, size.height);
}

void Drawing::DrawImageReduced(int fileIndex, int x, int y) {
  if (fileIndex < 0 || !PictureVersionOk(fileIndex)) return;
  fs_.FsServiceUntilIdle();
  PictureDimensions size;
  if (!PictureSize(fileIndex, size) || size.width > kMaxImageWidth) return;
  const std::uint64_t length = fs_.FsFileLength(fileIndex);
  const std::uint64_t data = static_cast<std::uint64_t>(fs_.FsHeaderLength(fileIndex)) + 4;
  std::array<std::uint8_t, kMaxImageWidth * 2> row;
  std::array<std::uint8_t, kMaxImageWidth * 2> keptRow;
  // Two of every three rows and, counting on across rows, two of every three
  // pixels are drawn.
  int rowCounter = 3;
  int pixelCounter = 3;
  int outRow = 0;
  for (int r = 0; r < size.height; ++r) {
    if (--rowCounter <= 0) {
      rowCounter = 3;
      continue;
    }
    const std::uint64_t at = data + static_cast<std::uint64_t>(r) * size.width * 2;
    if (at >= length) return;
    const auto pixels = static_cast<int>(std::min<std::uint64_t>(size.width, (length - at) / 2));
    const auto bytes = std::span(row).first(static_cast<std::size_t>(pixels) * 2);
    fs_.FsReadFile(fileIndex, static_cast<std::uint32_t>(at), bytes);
    std::size_t kept = 0;
    for (int i = 0; i < pixels; ++i) {
      if (--pixelCounter <= 0) {
        pixelCounter = 3;
        continue;
      }
      keptRow[kept++] = bytes[static_cast<std::size_t>(i) * 2];
      keptRow[kept++] = bytes[static_cast<std::size_t>(i) * 2 + 1];
    }
    PaintPixels((std::int64_t{y} + outRow) * kRow + x, std::span(keptRow).first(kept));
    if (pixels < size.width) return;
    ++outRow;
  }
}

void Drawing::DrawImageBlock(int fileIndex, std::uint32_t byteOffset, int x, int y, int width,
                             int height) {
  DrawPixels(fileIndex, byteOffset, x, y, width, height);
}

}  // namespace zk
