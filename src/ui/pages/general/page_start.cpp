/*
 * Power-up page. Its picture first changes after 3 s and then every 2 s, cycling through three
 * images; any press requests the main page.
 */
#include "ui/pages/general/page_start.h"

#include "core/soft_timers.h"

namespace zk {

namespace {
constexpr std::array<std::uint16_t, 3> kPictureSteps = {5, 7, 2};
constexpr std::int16_t kPromptY = 160;
}  // namespace

void PageStart::PageLoad() {
  UseLayout("KE PageStart");
  LoadButtons(b_);
  LoadFields(f_);
  pictureStep_ = 0;
  SoftTimer& timer = c_.Timers[kPageTimer];
  timer.SetPeriod(3000);
  timer.Restart();
}

void PageStart::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[0]);
  c_.Ui.DrawWidget(b_[1]);
  c_.Ui.DrawLabel(f_[0], "Model: VA-2RA");
  c_.Ui.DrawLabel(f_[2], "2025");
  // The prompt field's y from the layout is replaced before it is drawn.
  f_[1].y = kPromptY;
  c_.Ui.DrawLabel(f_[1], "Touch Screen to Continue");
}

void PageStart::PagePoll() {
  SoftTimer& timer = c_.Timers[kPageTimer];
  if (!timer.Expired()) return;
  timer.SetPeriod(2000);
  timer.Restart();
  // The step wraps through 0, 1, 2. It starts at 0, so the first change shows kPictureSteps[1],
  // image 7.
  pictureStep_ = static_cast<std::uint8_t>((pictureStep_ + 1) % kPictureSteps.size());
  b_[0].ImageNumber = kPictureSteps[pictureStep_];
  c_.Ui.DrawWidget(b_[0]);
}

void PageStart::PageTouch() {
  if (IsPress()) c_.Pages.RequestedPage = kPageMain;
}

}  // namespace zk
