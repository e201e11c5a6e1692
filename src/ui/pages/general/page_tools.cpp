/*
 * Tools menu. Each button requests another page. The DCC button is drawn and answered only while a
 * DCC command station is known. Clearing the active list first asks a yes/no question, and
 * PagePoll takes the answer.
 */
#include "ui/pages/general/page_tools.h"

#include "devices/device_records.h"
#include "products/product_control.h"
#include "radio/transfer_engine.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
enum : std::size_t {
  kBattery = 1,
  kHelp = 2,
  kBack = 3,
  kRemoveProducts = 4,
  kResetPassword = 5,
  kSoftwareUpdate = 6,
  kDcc = 7,
  kClearActiveList = 8,
};
constexpr DialogTicket kClearListQuestion{kPageTools};
}  // namespace

void PageTools::PageLoad() {
  UseLayout("KE PageTools");
  LoadButtons(b_);
  c_.Ui.LoadFieldWidget(title_, 0);
}

void PageTools::PageDraw() {
  ClearScreen();
  // Records 0 through kHelp are drawn first, then the named buttons.
  for (std::size_t i = 0; i <= kHelp; ++i) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawLabel(title_, "Tools");
  for (std::size_t i :
       {kBack, kRemoveProducts, kResetPassword, kSoftwareUpdate, kClearActiveList}) {
    c_.Ui.DrawWidget(b_[i]);
  }
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  if (c_.Devices.DccCommandStationKnown()) c_.Ui.DrawWidget(b_[kDcc]);
}

void PageTools::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  // The answer is taken on every poll, and only an answer with kAnswerFirstChosen set, the "Yes"
  // given to Ask, releases all.
  const DialogResult answer = c_.Dialogs.Take(kClearListQuestion);
  if ((answer.answer & kAnswerFirstChosen) != 0) c_.Control.ReleaseAll();
}

void PageTools::PageTouch() {
  if (!IsPress()) return;
  std::uint32_t& requested = c_.Pages.RequestedPage;
  if (Pressed(b_[kBack])) requested = kPageMain;
  if (Pressed(b_[kRemoveProducts])) requested = kPageRemoveProductSelect;
  if (Pressed(b_[kResetPassword])) requested = kPageResetPassword;
  if (Pressed(b_[kSoftwareUpdate])) {
    // The transfer is prepared before its page is requested.
    c_.Transfers.PrepareSoftwareUpdate();
    requested = kPageSoftwareUpdate1;
  }
  // The check is repeated so the area of an undrawn DCC button does nothing.
  if (Pressed(b_[kDcc]) && c_.Devices.DccCommandStationKnown()) requested = kPageDcc;
  if (Pressed(b_[kClearActiveList])) {
    c_.Dialogs.Ask(kClearListQuestion, "Are you sure you want to Clear the Active Loco List?",
                   "Yes", "No");
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageTools", kPageTools);
}

}  // namespace zk
