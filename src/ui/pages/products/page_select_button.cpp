/*
 * Offers the images of the button image source as a paged picture grid for another page to choose
 * from. The caller calls Choose with its own page id; a picture press here stores its image number
 * in choice_ and goes back, and the caller reads it once with TakeChoice. PageLoad places the grid
 * widgets and counts the images. DrawPictures redraws the grid for screen_ and shows next or
 * previous only when there is a screen that way.
 */
#include "ui/pages/products/page_select_button.h"

#include <algorithm>
#include <utility>

namespace zk {

namespace {
enum : std::size_t {
  kBand = 0,
  kSlot = 1,
  kBattery = 2,
  kHelp = 3,
  kNext = 4,
  kPrevious = 5,
  kCancel = 6,
};
constexpr std::uint16_t kWhite = 0xFFFF;
// Pictures of 60 x 40, five to a row, four rows from y 30.
constexpr int kPictureWidth = 60, kPictureHeight = 40, kColumnStep = 65, kRowStep = 42;
constexpr int kFirstRow = 30;
// The white fill from y 28, 168 tall, clears the last screen's pictures: four rows from y 30 end
// at 30 + 3 * 42 + 40 = 196, the area's bottom.
constexpr int kAreaTop = 28, kAreaHeight = 168;
}  // namespace

void PageSelectButton::Choose(PageId returnPage) {
  returnPage_ = returnPage;
  screen_ = 0;
  choice_ = -1;
  c_.Pages.RequestedPage = kId;
}

// Hands back the choice and resets it, so a second call, or a call after cancel, gives -1.
int PageSelectButton::TakeChoice() {
  return std::exchange(choice_, -1);
}

void PageSelectButton::PageLoad() {
  UseLayout("KE PageSelectButton");
  LoadButtons(b_);
  LoadFields(f_);
  // The number of pictures is the image count of "KE Buttons".
  count_ = std::max(c_.Ui.ImageCount(kImageSourceButtons), 0);
  for (int i = 0; i < kPictures; ++i) {
    Widget& picture = pictures_[static_cast<std::size_t>(i)];
    picture = Widget{};
    // Example with five columns: widget 7 is in column 2, row 1, at x 130, y 72.
    picture.x = static_cast<std::int16_t>(kColumnStep * (i % kColumns));
    picture.y = static_cast<std::int16_t>(kFirstRow + kRowStep * (i / kColumns));
    picture.width = kPictureWidth;
    picture.height = kPictureHeight;
    picture.ImageSource = kImageSourceButtons;
  }
}

void PageSelectButton::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  for (std::size_t i : {kBand, kSlot, kBattery, kHelp, kCancel}) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[0], "Select Button");
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  DrawPictures();
}

void PageSelectButton::DrawPictures() {
  Widgets& ui = c_.Ui;
  c_.Draw.SetCurrentColour(kWhite);
  c_.Draw.FillRect(0, kAreaTop, 320, kAreaHeight);
  // Example with 20 to a screen and 27 images: screen 1 shows images 20 to 26 in the first seven
  // widgets, and the rest stay white.
  const int first = kPictures * screen_;
  for (int i = 0; i < kPictures && first + i < count_; ++i) {
    Widget& picture = pictures_[static_cast<std::size_t>(i)];
    picture.ImageNumber = static_cast<std::uint16_t>(first + i);
    ui.DrawWidget(picture);
  }
  // Next shows only when images remain past this screen; otherwise its place is painted white.
  if (first + kPictures < count_) {
    ui.DrawWidget(b_[kNext]);
  } else {
    ui.FillWidget(b_[kNext], kWhite);
  }
  if (screen_ > 0) {
    ui.DrawWidget(b_[kPrevious]);
  } else {
    ui.FillWidget(b_[kPrevious], kWhite);
  }
}

void PageSelectButton::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
}

void PageSelectButton::PageTouch() {
  if (!IsPress()) return;
  const int first = kPictures * screen_;
  // Only widgets that hold a picture on this screen can be pressed, so choice_ names an image that
  // exists.
  for (int i = 0; i < kPictures && first + i < count_; ++i) {
    if (Pressed(pictures_[static_cast<std::size_t>(i)])) {
      choice_ = first + i;
      c_.Pages.RequestedPage = returnPage_;
      return;
    }
  }
  if (Pressed(b_[kCancel])) {
    choice_ = -1;
    c_.Pages.RequestedPage = returnPage_;
  } else if (Pressed(b_[kNext]) && first + kPictures < count_) {
    ++screen_;
    DrawPictures();
  } else if (Pressed(b_[kPrevious]) && screen_ > 0) {
    --screen_;
    DrawPictures();
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageSelectButton", kId);
  }
}

}  // namespace zk
