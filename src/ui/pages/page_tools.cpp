/*
 * Shows the tools menu and turns each press into a page request on the shared page state. The DCC
 * button is drawn and honoured only while a DCC command station is known. Clearing the active list
 * goes through the information page: the touch handler fills in the question and sets a pending
 * flag, and the first poll after the return reads the answer.
 */
#include "ui/pages/page_tools.h"

#include "ui/controller.h"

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
}  // namespace

void PageTools::PageLoad() {
  UseLayout("KE PageTools");
  LoadButtons(b_);
  c_.Ui.LoadFieldWidget(title_, 0);
}

void PageTools::PageDraw() {
  ClearScreen();
  // Draws the widgets from index 0 through kHelp, the battery slot among them, before the title
  // label.
  for (std::size_t i = 0; i <= kHelp; ++i) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawLabel(title_, "Tools");
  for (std::size_t i :
       {kBack, kRemoveProducts, kResetPassword, kSoftwareUpdate, kClearActiveList}) {
    c_.Ui.DrawWidget(b_[i]);
  }
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  if (c_.DccCommandStationKnown()) c_.Ui.DrawWidget(b_[kDcc]);
}

void PageTools::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  // The flag is cleared on the first poll whatever the answer was, so one question is acted on at
  // most once.
  if (!confirmationPending_) return;
  confirmationPending_ = false;
  // Only the first answer ("Yes") releases everything; "No" leaves the list as it is.
  if ((c_.Information.MessageAnswer & kAnswerFirstChosen) != 0) c_.ReleaseAll();
}

void PageTools::PageTouch() {
  if (!IsPress()) return;
  std::uint32_t& requested = c_.Pages.RequestedPage;
  if (Pressed(b_[kBack])) requested = kPageMain;
  if (Pressed(b_[kRemoveProducts])) requested = kPageRemoveProductSelect;
  if (Pressed(b_[kResetPassword])) requested = kPageResetPassword;
  if (Pressed(b_[kSoftwareUpdate])) {
    c_.PrepareSoftwareUpdate();
    requested = kPageSoftwareUpdate1;
  }
  if (Pressed(b_[kDcc]) && c_.DccCommandStationKnown()) requested = kPageDcc;
  if (Pressed(b_[kClearActiveList])) {
    PageInformation& info = c_.Information;
    info.ShowMessage("Are you sure you want to Clear the Active Loco List?");
    info.SetMessageAnswerA("Yes");
    info.SetMessageAnswerC("No");
    info.MessageReturnPage = kPageTools;
    confirmationPending_ = true;
    requested = kPageInformation;
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageTools", kPageTools);
}

}  // namespace zk
