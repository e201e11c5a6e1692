/*
 * Lists locomotives five at a time, the knob choosing the middle row. PageLoad takes the knob away
 * from what it drives, keeping that pointer for Back and PageLeave, and centres both knob and
 * list. PagePoll maps the knob to a list position and keeps the link-finish button and the
 * numbered title in step with the link being built. Select either hands the product to a removal
 * pick or adds a slot and picks it.
 */
#include "ui/pages/products/page_knob_select_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "products/product_control.h"
#include "products/product_selection.h"
#include "ui/dialogs.h"
#include "ui/draw.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kBack = 1, kSelect = 2, kFinishLink = 5 };
constexpr int kMiddleRow = PageKnobSelectList::kRows / 2;
constexpr std::size_t kShownNameChars = 8;
constexpr std::uint16_t kKnobMiddle = 500;
}  // namespace

void PageKnobSelectList::PageLoad() {
  UseLayout("KE PageKnobSelectList");
  c_.Ui.LoadButtonWidget(b_[0], 0);
  c_.Ui.LoadFieldWidget(title_, 0);
  for (std::size_t i = 1; i < b_.size(); ++i) c_.Ui.LoadButtonWidget(b_[i], static_cast<int>(i));
  for (int i = 0; i < kRows; ++i) {
    Widget& row = rows_[static_cast<std::size_t>(i)];
    // Rows are 28 pixels apart from y 42: row 0 at 42, row 4 at 154, each 118 wide at x 101.
    row.x = 101;
    row.y = static_cast<std::int16_t>(42 + 28 * i);
    row.width = 118;
    row.height = 28;
    row.font = kFontLarge;
    row.flags = TextCentred;
    row.foreground = 0x0000;
    row.background = 0xFFFF;
  }
  replacedKnobTarget_ = c_.KnobTarget;
  // With no target, turning the knob changes only KnobValue, not the speed it drove.
  c_.KnobTarget = nullptr;
  count_ = c_.Products.ProductListCountKind(PRODUCT_LOCOMOTIVE);
  // With the knob at 500 and ten locomotives the poll computes 500 * 10 / 1000 = 5, the same as
  // count_ / 2, so the first poll keeps the list as drawn.
  position_ = count_ / 2;
  c_.KnobValue = kKnobMiddle;
  finishShown_ = false;
  shownLinkPosition_ = 0;
}

void PageKnobSelectList::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(title_, "Select From List");
  for (std::size_t i = kBack; i < kFinishLink; ++i) c_.Ui.DrawWidget(b_[i]);
  DrawList();
}

void PageKnobSelectList::DrawList() {
  ProductRecord r;
  for (int i = 0; i < kRows; ++i) {
    // Row 2 shows position_ itself; at position 0, rows 0 and 1 fall before the list and show
    // empty labels, as do rows past its end.
    const int at = position_ - kMiddleRow + i;
    std::array<char, kShownNameChars + 1> name{};
    const Widget& row = rows_[static_cast<std::size_t>(i)];
    if (at >= 0 && at < count_ && c_.Products.ProductListFindNthOfKind(PRODUCT_LOCOMOTIVE, at, r)) {
      CopyText(name, r.Name.data());
      // Text wider than the row would spill onto the select button and stay
      // there when the row is cleared: the characters that do not fit go.
      for (std::size_t n = std::strlen(name.data());
           n > 0 && Drawing::TextWidth(row.font, name.data()) > row.width; --n) {
        name[n - 1] = '\0';
      }
    }
    c_.Ui.DrawLabel(row, name.data());
  }
}

void PageKnobSelectList::PagePoll() {
  // The position is capped at the last index, and at 0 when there are no locomotives.
  const int position = std::min(c_.KnobValue * count_ / 1000, std::max(count_ - 1, 0));
  if (position != position_) {
    position_ = position;
    DrawList();
  }
  ProductSelection& s = c_.Selection;
  const bool finish = c_.Control.LinkFinishAvailable();
  // The flag mirrors LinkFinishAvailable on every poll, so a touch sees the state that was drawn.
  s.Flags = static_cast<std::uint16_t>(finish ? s.Flags | kSelectionLinkFinish
                                              : s.Flags & ~kSelectionLinkFinish);
  // A redraw flag set elsewhere forces the button to be drawn again even when nothing changed.
  if (finish != finishShown_ || (s.Flags & kSelectionRedrawFinish) != 0) {
    s.Flags &= static_cast<std::uint16_t>(~kSelectionRedrawFinish);
    finishShown_ = finish;
    if (finish) {
      c_.Ui.DrawWidget(b_[kFinishLink]);
    } else {
      c_.Ui.FillWidget(b_[kFinishLink], 0xFFFF);
    }
  }
  const int link = c_.Control.LinkBuildPosition();
  // Position 0 is never shown, and a position is drawn only when it changes.
  if (link != shownLinkPosition_ && link != 0) {
    shownLinkPosition_ = link;
    std::array<char, 32> title{};
    std::snprintf(title.data(), title.size(), "Select Locomotive #%d", link);
    c_.Ui.DrawWidget(b_[kFrame]);
    c_.Ui.DrawLabel(title_, title.data());
  }
}

void PageKnobSelectList::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kSelect])) {
    Select();
    return;
  }
  if (Pressed(b_[kBack])) {
    Back();
    return;
  }
  if (Pressed(b_[kFinishLink]) && (c_.Selection.Flags & kSelectionLinkFinish) != 0) {
    c_.Control.FinishLink();
  }
}

void PageKnobSelectList::Select() {
  ProductRecord r;
  // With no locomotives, or none at the position, a press does nothing.
  if (count_ == 0 || !c_.Products.ProductListFindNthOfKind(PRODUCT_LOCOMOTIVE, position_, r)) {
    return;
  }
  ProductSelection& s = c_.Selection;
  // A removal pick takes the locomotive without adding a slot.
  if (s.RemovalPick) {
    s.RemovalPicked(r, c_.Products);
    c_.Pages.RequestedPage = s.RemovalConfirmPage;
    return;
  }
  LocomotiveSlot* slot = c_.Control.LocomotiveSlotAdd(r);
  // When no slot is free the message returns to the main page.
  if (slot == nullptr) {
    c_.Dialogs.Message("Maximum number of locomotives are in use.", kPageMain);
    return;
  }
  c_.Control.PickLocomotive(*slot);
  // Only a locomotive that got a slot is added to the last selected products.
  c_.Products.LastSelectedProductsAdd(r.Address);
}

void PageKnobSelectList::Back() {
  ProductSelection& s = c_.Selection;
  c_.Pages.RequestedPage = s.ReturnPage;
  // The link being built is dropped only on the way back to the control page; then the pick is
  // cancelled, the selection left and the knob restored.
  if (s.ReturnPage == kPageControlLocomotive) c_.Control.DropLinkBuild();
  c_.Control.CancelPick();
  s.Leave();
  c_.KnobTarget = replacedKnobTarget_;
}

}  // namespace zk
