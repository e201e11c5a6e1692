/*
 * Drives the adding of a product record through the transfer engine as a small state machine
 * stepped from PagePoll. StartAppend serialises the record and takes a busy hold, and Start enters
 * file mode and begins the append. Follow moves the bar until the transfer stops, and Finish
 * releases the hold and redraws the return button. Each failure releases the hold, returns to Idle
 * and shows a message.
 */
#include "ui/pages/general/page_progress.h"

#include <algorithm>

#include "products/product_list.h"
#include "radio/transfer_engine.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kReturn = 1, kDecoration = 2, kBusy = 3 };
enum : std::size_t { kTitle = 0, kText = 1 };
}  // namespace

void PageProgress::StartAppend(const ProductRecord& record, PageId returnPage) {
  record.ToBytes(record_);
  returnPage_ = returnPage;
  step_ = Step::Start;
  // The hold lasts until Start fails, Follow sees a failure, or Finish runs.
  busy_ = c_.HoldBusy();
}

void PageProgress::PageLoad() {
  UseLayout("KE PageProgress");
  c_.Ui.LoadButtonWidget(b_[kFrame], 0);
  c_.Ui.LoadFieldWidget(f_[kTitle], 0);
  c_.Ui.LoadButtonWidget(b_[kReturn], 1);
  c_.Ui.LoadButtonWidget(b_[kDecoration], 2);
  c_.Ui.LoadFieldWidget2(bar_, 0);
  c_.Ui.LoadFieldWidget(f_[kText], 1);
  c_.Ui.LoadButtonWidget(b_[kBusy], 3);
}

void PageProgress::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(f_[kTitle], "Progress");
  c_.Ui.DrawWidget(b_[kReturn]);
  c_.Ui.DrawWidget(b_[kDecoration]);
  c_.Ui.DrawBar(bar_, 0);
  shownPercent_ = 0;
  c_.Ui.DrawLabel(f_[kText], "Save Progress");
}

void PageProgress::PagePoll() {
  c_.Ui.DrawBusyIndicator(b_[kBusy]);
  switch (step_) {
    case Step::Idle:
      break;
    case Step::Start:
      Start();
      break;
    case Step::Following:
      Follow();
      break;
    case Step::Finish:
      Finish();
      break;
  }
}

void PageProgress::Start() {
  TransferEngine& engine = c_.Transfers;
  if (engine.TransferEnterFileMode() == 0 || engine.TransferStartProductAppend(record_) == 0) {
    busy_.Release();
    step_ = Step::Idle;
    c_.Dialogs.Message("Storage Not Ready", returnPage_);
    return;
  }
  // A total of at least 1: work that is already done shows as done.
  total_ = std::max<std::uint32_t>(c_.Fs.FsMoveRemaining(), 1);
  step_ = Step::Following;
}

void PageProgress::Follow() {
  const TransferEngine& engine = c_.Transfers;
  const std::uint32_t remaining = c_.Fs.FsMoveRemaining();
  total_ = std::max(total_, remaining);
  // The percentage of the file-system move that is done; it only decides when to redraw. A total
  // of 200 with 50 remaining gives 75, while the bar itself shows TransferProgress clamped to
  // 0..100.
  const int percent = static_cast<int>((total_ - remaining) * 100 / total_);
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    c_.Ui.DrawBar(bar_, static_cast<std::uint32_t>(std::clamp(engine.TransferProgress, 0, 100)));
  }
  if (engine.TransferRunning()) return;
  // A failed transfer returns to the main page, not to returnPage_.
  if ((engine.TransferFlags & TRANSFER_FAILED) != 0) {
    busy_.Release();
    step_ = Step::Idle;
    c_.Dialogs.Message(engine.TransferStatusText.data(), kPageMain);
    return;
  }
  c_.Ui.DrawBar(bar_, 100);
  step_ = Step::Finish;
}

void PageProgress::Finish() {
  busy_.Release();
  c_.Ui.DrawWidget(b_[kReturn]);
  step_ = Step::Idle;
}

void PageProgress::PageTouch() {
  // The return button is ignored while OperationBusy is nonzero.
  if (Pressed(b_[kReturn]) && c_.OperationBusy == 0) c_.Pages.RequestedPage = returnPage_;
}

}  // namespace zk
