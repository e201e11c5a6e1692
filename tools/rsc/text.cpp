/*
 * Measures and draws text on a Canvas from the controller's glyph tables, looked up through
 * zk::FontTable. GlyphOf finds a character's width and bitmap offset; TextWidth sums the widths
 * and DrawText paints the bits glyph by glyph.
 */
#include "text.h"

#include "ui/fonts/fonts.h"

namespace zk::rsc {
namespace {

struct Glyph {
  int width = 0;
  std::size_t offset = 0;
};

// Characters outside 32..126 become a space. Entries are three bytes from byte 2, width then a
// little-endian offset: space (32) is at 2, 'A' (65) at 101. A table too short yields a zero-width
// glyph that draws nothing.
Glyph GlyphOf(std::span<const std::uint8_t> table, char ch) {
  int code = static_cast<unsigned char>(ch);
  if (code < 32 || code > 126) code = 32;
  const std::size_t entry = static_cast<std::size_t>(3 * code - 94);
  if (entry + 2 >= table.size()) return {};
  return {table[entry], static_cast<std::size_t>(table[entry + 1] | (table[entry + 2] << 8))};
}

}  // namespace

int FontNumber(std::string_view name) {
  if (name == "medium" || name == "0") return 0;
  if (name == "small" || name == "1") return 1;
  if (name == "large" || name == "2") return 2;
  return -1;
}

int FontHeight(int font) {
  const auto table = zk::FontTable(font);
  // Byte 1 holds the height; a table shorter than two bytes gives 0.
  return table.size() > 1 ? table[1] : 0;
}

int TextWidth(int font, std::string_view text) {
  const auto table = zk::FontTable(font);
  int width = 0;
  for (char ch : text) width += GlyphOf(table, ch).width;
  return width;
}

void DrawText(Canvas& canvas, int font, int x, int y, std::string_view text, Rgb colour) {
  const auto table = zk::FontTable(font);
  const int height = FontHeight(font);
  for (char ch : text) {
    const Glyph g = GlyphOf(table, ch);
    // Bits run row after row without padding, lowest bit of each byte first: a 5-wide, 8-high
    // glyph uses 40 bits in 5 bytes.
    std::size_t bit = 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < g.width; ++col, ++bit) {
        const std::size_t byte = g.offset + bit / 8;
        if (byte < table.size() && ((table[byte] >> (bit % 8)) & 1) != 0) {
          canvas.Set(x + col, y + row, colour);
        }
      }
    }
    x += g.width;
  }
}

}  // namespace zk::rsc
