#include "ui/pages/products/page_stop_all.h"

#include "products/product_control.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kHelp = 1,
  kBack = 2,
  kPowerOff = 3,
  kZeroSpeed = 4,
  kFinished = 5,
};
constexpr std::uint16_t kWhite = 0xFFFF;
}  // namespace

void PageStopAll::PageLoad() {
  UseLayout("KE PageStopAll");
  c_.Ui.LoadButtonWidget(b_[kFrame], kFrame);
  c_.Ui.LoadFieldWidget(status_, 0);
  for (std::size_t i = kHelp; i <= kFinished; ++i) {
    c_.Ui.LoadButtonWidget(b_[i], static_cast<int>(i));
  }
  started_ = false;
  finished_ = false;
}

void PageStopAll::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.FillWidget(status_, status_.background);
  for (std::size_t i = kHelp; i <= kZeroSpeed; ++i) c_.Ui.DrawWidget(b_[i]);
}

// Until the stop has reached everyone the page holds OperationBusy; the
// stop itself clears it when it is done, so no page that leaves early can
// keep it set.
void PageStopAll::Start(std::uint8_t type) {
  c_.OperationBusy = 1;
  started_ = true;
  c_.Control.StopAll(type == kStopPowerOff ? kStopPowerOff : kStopZeroSpeed, &c_.OperationBusy);
}

void PageStopAll::PageTouch() {
  if (!IsPress() || c_.Control.StopAllRunning()) return;
  if (Pressed(b_[kPowerOff])) return Start(kStopPowerOff);
  if (Pressed(b_[kZeroSpeed])) return Start(kStopZeroSpeed);
  if (Pressed(b_[kBack])) c_.Pages.RequestedPage = kPageMain;
  if (finished_ && Pressed(b_[kFinished])) c_.Pages.RequestedPage = kPageMain;
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageStopAll", kPageStopAll);
}

void PageStopAll::PagePoll() {
  if (!started_ || c_.OperationBusy != 0) return;
  started_ = false;
  finished_ = true;
  c_.Ui.FillWidget(b_[kBack], kWhite);
  c_.Ui.DrawWidget(b_[kFinished]);
}

}  // namespace zk
