#pragma once

#include <string_view>

#include "canvas.h"

namespace zk::rsc {

// Text baked into images uses the controller's own glyph tables, pixel for
// pixel, so captions look exactly like the texts the pages draw.
int TextWidth(int font, std::string_view text);
int FontHeight(int font);
void DrawText(Canvas& canvas, int font, int x, int y, std::string_view text, Rgb colour);
// Font number from "medium", "small", "large" or a digit; -1 when unknown.
int FontNumber(std::string_view name);

}  // namespace zk::rsc
