#pragma once

#include <cstdint>
#include <span>

#include "ui/widget.h"

namespace zk {

// The status symbol of a product under control: 14 while it answers, 13
// while it does not, drawn when that changed since the last call. `shown`
// is the page's cache; -1 draws it on the next call.
void DrawLinkIndicator(Widgets& ui, Widget& widget, std::uint8_t responding, int& shown);

// A time in ms as the turnout pages show it: seconds with one decimal,
// rounded to the nearest tenth, and " Sec".
void TurnoutTimeText(std::uint16_t ms, std::span<char> out);

}  // namespace zk
