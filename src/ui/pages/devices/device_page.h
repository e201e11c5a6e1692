#pragma once

#include <cstdint>
#include <span>

#include "radio/rf_command_set.h"
#include "ui/widget.h"

namespace zk {

class TransferEngine;

// The status symbol of a product under control: 14 while it answers, 13
// while it does not, drawn when that changed since the last call. `shown`
// is the page's cache; -1 draws it on the next call.
void DrawLinkIndicator(Widgets& ui, Widget& widget, std::uint8_t responding, int& shown);

// The fault marker of a control page: the button while `faultWord` is not
// 0, white where it stands otherwise; drawn when the word changed since the
// last call. `shown` is the page's cache; -1 draws it on the next call.
void DrawFaultMarker(Widgets& ui, const Widget& widget, std::uint16_t faultWord, int& shown);

// The information pages' lines of a product: program name and revision, and
// the model from its record (at most 31 characters) with the hardware name
// and revision. Each is cut to `out`.
void ProgramLine(const ProductInfo& info, std::span<char> out);
void HardwareLine(const char* model, const ProductInfo& info, std::span<char> out);

// A time in ms as the turnout pages show it: seconds with one decimal,
// rounded to the nearest tenth, and " Sec".
void TurnoutTimeText(std::uint16_t ms, std::span<char> out);

// An operation of the transfer engine that ended with a message while a
// device setup page is shown. A message already there when the page opened
// was the page's before it, which showed it: it is not shown again, unless
// the engine runs once more.
class EngineMessage {
 public:
  void PageOpened(const TransferEngine& engine);
  // The engine's message, once: its flag is cleared. Null while there is none.
  const char* Take(TransferEngine& engine);

 private:
  bool earlier_ = false;
};

}  // namespace zk
