/*
 * Lets the user fill the repeater places in the product list's RepeaterList, front to back, and
 * copies them into the configuration on leaving. Choosing a place records it on the shared
 * ProductSelection and opens the product selection page. When this page is drawn again, TakeChosen
 * reads the address that page left, refuses duplicates, stores it and rebuilds the repeater
 * routes. DrawList shows the leading filled places, and its count_ decides which remove and choose
 * buttons PageTouch accepts.
 */
#include "ui/pages/products/page_select_repeaters.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/controller_configuration.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/products/product_picture.h"

namespace zk {

namespace {
constexpr int kPlaces = ProductSelection::kRepeaterPlaces;
// Place p has its choose button at kChooseFirst + p and its remove button at kRemoveFirst + p.
enum : std::size_t {
  kChooseFirst = 1,  // places 0..3
  kRemoveFirst = 5,  // places 0..3
  kBack = 9,
  kDone = 10,
  kHelp = 11,
  kBattery = 12,
};
constexpr std::size_t kTitle = 0;
// Picture origins for places 0..3, two across and two down.
constexpr std::array<int, kPlaces> kPictureX{0, 160, 0, 160};
constexpr std::array<int, kPlaces> kPictureY{24, 24, 108, 108};
constexpr int kListTop = 24, kListHeight = 170;
}  // namespace

void PageSelectRepeaters::PageLoad() {
  UseLayout("KE PageSelectRepeaters");
  LoadButtons(b_);
  LoadFields(f_);
}

void PageSelectRepeaters::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[0]);
  c_.Ui.DrawLabel(f_[kTitle], "Repeaters");
  for (std::size_t i : {kBack, kDone, kHelp}) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  // TakeChosen runs before DrawList, so a repeater just chosen shows at once.
  TakeChosen();
  DrawList();
}

// The selection page has just chosen a repeater for a place.
void PageSelectRepeaters::TakeChosen() {
  ProductSelection& s = c_.Selection;
  const ProductAddress chosen = s.ChosenAddress;
  const int place = s.RepeaterPlace;
  // The target is cleared before any check, so a result is used only once, even when refused.
  s.ClearRepeaterTarget();
  if (chosen == 0 || place < 0 || place >= kPlaces) return;
  RepeaterAddresses& list = c_.Products.RepeaterList;
  // A repeater already in any place is refused with a message.
  if (std::ranges::find(list, chosen) != list.end()) {
    c_.Dialogs.Message("Repeater has already been selected", kPageSelectRepeaters);
    return;
  }
  // PageTouch offers only filled places and the first empty one, so the list stays packed from the
  // front.
  list[static_cast<std::size_t>(place)] = chosen;
  c_.Products.RebuildRepeaterRoutes();
}

void PageSelectRepeaters::DrawList() {
  count_ = 0;
  ProductRecord r;
  for (int i = 0; i < kPlaces; ++i) {
    const auto place = static_cast<std::size_t>(i);
    const ProductAddress a = c_.Products.RepeaterList[place];
    // Drawing stops at the first empty or unrecognised address; with places 0 and 1 filled, count_
    // becomes 2.
    if (a == 0 || !c_.Products.ProductListFind(a, r)) break;
    count_ = i + 1;
    const int picture = ProductPictureFile(c_.Fs, r.PictureName);
    if (picture >= 0) c_.Draw.DrawImageReduced(picture, kPictureX[place], kPictureY[place]);
    DrawFittedLabel(f_[place + 1], r.Name.data());
    c_.Ui.DrawWidget(b_[kRemoveFirst + place]);
  }
  // Only the choose button after the last filled place is drawn, and none when every place is
  // full.
  if (count_ < kPlaces) c_.Ui.DrawWidget(b_[kChooseFirst + static_cast<std::size_t>(count_)]);
}

void PageSelectRepeaters::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
}

void PageSelectRepeaters::Leave() {
  for (std::size_t i = 0; i < kPlaces; ++i) {
    // Every place is written, empty ones as 0.
    c_.Configuration.SetRepeater(i, c_.Products.RepeaterList[i]);
  }
  c_.Pages.RequestedPage = kPageSetup;
}

// The places after `place` move up one; the last becomes empty.
void PageSelectRepeaters::Remove(int place) {
  RepeaterAddresses& list = c_.Products.RepeaterList;
  // Removing place 1 from [A, B, C, 0] gives [A, C, 0, 0].
  std::shift_left(list.begin() + place, list.end(), 1);
  list.back() = 0;
  c_.Draw.SetCurrentColour(0xFFFF);
  // The whole list area is cleared, since every later place moves.
  c_.Draw.FillRect(0, kListTop, FrameBuffer::kWidth, kListHeight);
  DrawList();
  c_.Products.RebuildRepeaterRoutes();
}

void PageSelectRepeaters::PageTouch() {
  if (!IsPress()) return;
  // A remove element lies over its place's choose element and wins.
  for (int p = 0; p < count_; ++p) {
    if (Pressed(b_[kRemoveFirst + static_cast<std::size_t>(p)])) {
      Remove(p);
      return;
    }
  }
  // Choose buttons count for the filled places and the first empty one, within the four places.
  for (int p = 0; p <= count_ && p < kPlaces; ++p) {
    if (Pressed(b_[kChooseFirst + static_cast<std::size_t>(p)])) {
      c_.Selection.ChooseRepeater(p, kPageSelectRepeaters);
      c_.Pages.RequestedPage = kPageSelectProduct;
      return;
    }
  }
  if (Pressed(b_[kBack]) || Pressed(b_[kDone])) Leave();
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageSelectRepeaters", kPageSelectRepeaters);
}

}  // namespace zk
