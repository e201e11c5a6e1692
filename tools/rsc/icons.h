#pragma once

#include <string_view>
#include <vector>

#include "canvas.h"

namespace zk::rsc {

// Line icons on a 24-unit design grid, drawn centred at (cx, cy) scaled to
// size pixels, with strokes of 2 units. Returns false for an unknown name.
bool DrawIcon(Canvas& canvas, std::string_view name, float cx, float cy, float size, Rgb colour);

std::vector<std::string_view> IconNames();

}  // namespace zk::rsc
