/*
 * Lists the members of the selected locomotive's link, three rows to a screen, walking from the
 * link's lead through each slot's LinkNext. PageLoad builds each row's direction indicator and
 * name label in code at fixed offsets. DrawList skips the rows of earlier screens, draws picture,
 * indicator and name for the rest, and shows next when a member remains. Touching an indicator
 * flips that member's direction bit, sends it and redraws. screen_, nextShown_ and previousShown_
 * track which paging buttons are live, and presses on hidden ones are ignored.
 */
#include "ui/pages/products/page_view_linked_locomotives.h"

#include "products/product_control.h"
#include "products/product_list.h"
#include "storage/file_system.h"
#include "ui/draw.h"

namespace zk {

namespace {
enum : std::size_t { kNext = 1, kPrevious = 2, kBack = 3 };
enum : std::size_t { kTitle = 0, kLeadCaption = 1, kLocoCaption = 2 };

constexpr std::uint16_t kWhite = 0xFFFF, kBlack = 0x0000;
// Common images drawn on the indicator for a set or clear direction bit.
constexpr std::uint16_t kForwardImage = 11, kReverseImage = 12;
// Rows are 60 pixels apart from the top of the list area down.
constexpr int kListTop = 24, kListHeight = 180, kRowStep = 60;
constexpr int kPictureX = 80;
// Row r's indicator sits at y 33 + 60r and its label at y 72 + 60r; for row 2 these are 153 and
// 192.
constexpr int kIndicatorX = 240, kIndicatorTop = 33, kIndicatorWidth = 80, kIndicatorHeight = 43;
constexpr int kLabelTop = 72, kLabelHeight = 14;
// Centred, drawn over the picture's foot without filling.
constexpr std::uint8_t kLabelFlags = 0x52;

// The member after `member` in link order; null after the last.
LocomotiveSlot* NextMember(ProductControl& control, const LocomotiveSlot& member) {
  // A LinkNext outside the slot array ends the walk.
  if (member.LinkNext >= control.LocomotiveSlots.size()) return nullptr;
  return &control.LocomotiveSlots[member.LinkNext];
}

}  // namespace

void PageViewLinkedLocomotives::PageLoad() {
  UseLayout("KE PageViewLinkedLocomotives");
  LoadButtons(b_);
  LoadFields(f_);
  for (int r = 0; r < kRows; ++r) {
    Widget& indicator = indicators_[r];
    indicator = Widget{};
    indicator.x = kIndicatorX;
    indicator.y = static_cast<std::int16_t>(kIndicatorTop + kRowStep * r);
    indicator.width = kIndicatorWidth;
    indicator.height = kIndicatorHeight;
    indicator.ImageSource = kImageSourceCommon;
    indicator.ImageNumber = kForwardImage;
    Widget& label = labels_[r];
    label = Widget{};
    label.y = static_cast<std::int16_t>(kLabelTop + kRowStep * r);
    label.width = FrameBuffer::kWidth;
    label.height = kLabelHeight;
    label.font = kFontSmall;
    label.flags = kLabelFlags;
    label.foreground = kBlack;
  }
  screen_ = 0;
  nextShown_ = false;
  previousShown_ = false;
}

void PageViewLinkedLocomotives::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[0]);
  ui.DrawLabel(f_[kTitle], "View Linked Locomotives");
  ui.DrawWidget(b_[kBack]);
  DrawList();
}

// Members without a product record take no row; the list is read from the
// file for every member, as it stands now.
void PageViewLinkedLocomotives::DrawList() {
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  // Nothing is drawn without a selected locomotive or without the product list file.
  if (selected == nullptr || c_.Fs.FsFindFile(ProductList::kFileName) < 0) return;
  Widgets& ui = c_.Ui;
  // Column captions appear only on the first screen.
  if (screen_ == 0) {
    ui.DrawLabel(f_[kLeadCaption], "Lead");
    ui.DrawLabel(f_[kLocoCaption], "Loco");
  }
  // On screen 1, for example, the first three listed members are skipped.
  int skip = kRows * screen_;
  int row = 0;
  const LocomotiveSlot* member =
      c_.Control.LinkSize(*selected) > 0 ? c_.Control.LinkLead(*selected) : nullptr;
  // The walk is bounded by kMaxLinkMembers as well as by the null end.
  for (std::size_t n = 0; member != nullptr && n < kMaxLinkMembers;
       ++n, member = NextMember(c_.Control, *member)) {
    ProductRecord record;
    if (c_.Products.ProductListFind(member->SlotAddress, record)) {
      if (skip > 0) {
        --skip;
      } else if (row == kRows) {
        nextShown_ = true;
        ui.DrawWidget(b_[kNext]);
      } else {
        if (const int picture = c_.Fs.FsFindFile(record.PictureName.data()); picture >= 0) {
          c_.Draw.DrawImageReduced(picture, kPictureX, kListTop + kRowStep * row);
        }
        // A set bit 0 of Direction shows the forward image.
        indicators_[row].ImageNumber = (member->Direction & 1) != 0 ? kForwardImage : kReverseImage;
        ui.DrawWidget(indicators_[row]);
        ui.DrawLabel(labels_[row], record.Name.data());
        ++row;
      }
    }
    if (row < kRows && nextShown_) {
      nextShown_ = false;
      ui.FillWidget(b_[kNext], kWhite);
    }
  }
}

void PageViewLinkedLocomotives::ClearList() {
  c_.Draw.SetCurrentColour(kWhite);
  c_.Draw.FillRect(0, kListTop, FrameBuffer::kWidth, kListHeight);
}

void PageViewLinkedLocomotives::TurnMember(int position) {
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  if (selected == nullptr || c_.Control.LinkSize(*selected) == 0) return;
  LocomotiveSlot* member = c_.Control.LinkLead(*selected);
  if (position >= static_cast<int>(kMaxLinkMembers)) return;
  // position counts members in link order from the lead, as PageTouch passes it.
  for (int i = 0; i < position && member != nullptr; ++i) {
    member = NextMember(c_.Control, *member);
  }
  if (member == nullptr) return;
  // Only this member's direction bit flips; the other members keep theirs.
  member->Direction ^= 1;
  c_.Control.SendDirection(*member);
  DrawList();
}

void PageViewLinkedLocomotives::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageControlLocomotive;
    return;
  }
  if (Pressed(b_[kNext]) && nextShown_) {
    ++screen_;
    ClearList();
    c_.Ui.DrawWidget(b_[kPrevious]);
    previousShown_ = true;
    DrawList();
    return;
  }
  if (Pressed(b_[kPrevious]) && previousShown_) {
    // Coming back to screen 0 hides the previous button.
    if (--screen_ == 0) {
      previousShown_ = false;
      c_.Ui.FillWidget(b_[kPrevious], kWhite);
    }
    ClearList();
    DrawList();
    return;
  }
  for (int r = 0; r < kRows; ++r) {
    // Row 1 on screen 2 gives position 1 + 3 * 2 = 7.
    if (Pressed(indicators_[r])) return TurnMember(r + kRows * screen_);
  }
}

}  // namespace zk
