#include "ui/pages/devices/page_dcc.h"

#include "core/bytes.h"
#include "products/product_list.h"
#include "radio/transfer_engine.h"
#include "ui/dialogs.h"
#include "ui/pages/general/page_progress.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kBattery = 1, kHelp = 2, kBack = 3, kAdd = 4 };

constexpr DialogTicket kAddressEntry{PageDcc::kId};
constexpr std::int16_t kLowestAddress = 1, kHighestAddress = 9999;
}  // namespace

void PageDcc::PageLoad() {
  UseLayout("KE PageDcc");
  LoadButtons(b_);
  c_.Ui.LoadFieldWidget(title_, 0);
}

void PageDcc::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(title_, "DCC");
  for (std::size_t i : {kBattery, kHelp, kBack, kAdd}) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
}

void PageDcc::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  // A cancelled keyboard gives a result that is not accepted: nothing was
  // started, so nothing needs undoing.
  if (const DialogResult address = c_.Dialogs.Take(kAddressEntry); address.Accepted()) {
    AddLocomotive(address.value);
  }
}

// The engine's file mode (system mode 4) begins only here, with the append
// it runs: a keyboard left by cancel, home or help leaves the system as it was.
void PageDcc::AddLocomotive(int dccAddress) {
  if (c_.Transfers.TransferRunning()) {
    c_.Dialogs.Message("Storage Not Ready", kId);
    return;
  }
  progress_.StartAppend(DccLocomotiveRecord(static_cast<ProductAddress>(dccAddress)), kId);
  c_.Pages.RequestedPage = kPageProgress;
}

void PageDcc::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kAdd]) && !c_.Transfers.TransferRunning()) {
    NumericRequest request;
    CopyText(request.texts[0], "DCC Address");
    CopyText(request.texts[1], "9999");
    CopyText(request.texts[2], "1");
    request.minimum = kLowestAddress;
    request.maximum = kHighestAddress;
    c_.Dialogs.EditNumber(kAddressEntry, request);
    return;
  }
  // The help of this page returns to the tools page.
  if (Pressed(b_[kHelp])) return c_.RequestHelp("PageDcc", kPageTools);
  if (Pressed(b_[kBack])) c_.Pages.RequestedPage = kPageTools;
}

}  // namespace zk
