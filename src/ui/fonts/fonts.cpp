/*
 * Maps font numbers 0, 1 and 2 to their glyph tables; other numbers give an empty span.
 */
#include "ui/fonts/fonts.h"

namespace zk {

std::span<const std::uint8_t> FontTable(int font) {
  switch (font) {
    case 0:
      return FontMedium;
    case 1:
      return FontSmall;
    case 2:
      return FontLarge;
    default:
      return {};
  }
}

}  // namespace zk
