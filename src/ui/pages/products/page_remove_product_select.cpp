/*
 * Lets the user pick a category, which hands removal to the product picker and then the confirm
 * page, or remove every product at once. Removing all is a state machine stepped by PagePoll: Idle
 * takes the answer to the "remove all" question, Starting calls ProductListRemoveAll each poll
 * until it succeeds, and Deleting follows the file system's remaining work on the bar until no
 * change is pending. The busy hold taken in StartDeleting is released only at the end of Deleting,
 * and PageDraw hides the category buttons while a removal runs.
 */
#include "ui/pages/products/page_remove_product_select.h"

#include <algorithm>

#include "products/product_list.h"
#include "products/product_selection.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kLocomotives = 1,
  kTurnouts = 2,
  kAccessories = 3,
  kBack = 4,
  kBattery = 5,
  kHelp = 6,
  kRemoveAll = 7,
  kRemoving = 9,
};
// A battery level at or below 20 refuses remove-all with a message.
constexpr std::uint8_t kLowestBatteryToRemove = 20;
// Tickets the remove-all question so Answered can take its result.
constexpr DialogTicket kRemoveAllQuestion{kPageRemoveProductSelect};
}  // namespace

void PageRemoveProductSelect::PageLoad() {
  UseLayout("KE PageRemoveProductSelect");
  LoadButtons(b_);
  LoadFields(f_);
  c_.Ui.LoadFieldWidget2(bar_, 0);
}

void PageRemoveProductSelect::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(f_[0], "Remove Product");
  c_.Ui.DrawLabel(f_[1], "Select a Catagory");
  // A redraw during a removal shows the removing widget and the last percent instead of the
  // choices.
  const bool removing = step_ != RemoveAll::Idle;
  for (std::size_t i : {kLocomotives, kTurnouts, kAccessories, kRemoveAll}) {
    if (!removing) c_.Ui.DrawWidget(b_[i]);
  }
  for (std::size_t i : {kBack, kHelp}) c_.Ui.DrawWidget(b_[i]);
  if (removing) {
    c_.Ui.DrawWidget(b_[kRemoving]);
    c_.Ui.DrawBar(bar_, static_cast<std::uint32_t>(shownPercent_));
  }
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
}

void PageRemoveProductSelect::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  switch (step_) {
    case RemoveAll::Idle:
      // Only the Idle step looks for the question's answer, so it is taken only while no removal
      // runs.
      Answered();
      break;
    case RemoveAll::Starting:
      // The file system may still be finishing other work.
      if (c_.Products.ProductListRemoveAll()) step_ = RemoveAll::Deleting;
      break;
    case RemoveAll::Deleting:
      DeleteStep();
      break;
  }
}

void PageRemoveProductSelect::Answered() {
  const DialogResult answer = c_.Dialogs.Take(kRemoveAllQuestion);
  if ((answer.answer & kAnswerFirstChosen) == 0) return;
  // Checks run in order, battery first, then whether the product list file exists; deleting starts
  // only when both pass.
  if (c_.Ui.BatteryLevel <= kLowestBatteryToRemove) {
    c_.Dialogs.Message("Batt. too low", kPageRemoveProductSelect);
  } else if (c_.Fs.FsFindFile(ProductList::kFileName) < 0) {
    c_.Dialogs.Message("No Products to Remove", kPageRemoveProductSelect);
  } else {
    StartDeleting();
  }
}

void PageRemoveProductSelect::StartDeleting() {
  busy_ = c_.HoldBusy();
  for (std::size_t i : {kLocomotives, kTurnouts, kAccessories, kRemoveAll}) {
    c_.Ui.FillWidget(b_[i], 0xFFFF);
  }
  c_.Ui.DrawWidget(b_[kRemoving]);
  shownPercent_ = 0;
  total_ = 0;
  c_.Ui.DrawBar(bar_, 0);
  step_ = RemoveAll::Starting;
  // Runs the first step at once, so ProductListRemoveAll is tried without waiting a poll.
  PagePoll();
}

// The largest remaining work seen is the total; none at all is done.
void PageRemoveProductSelect::DeleteStep() {
  const std::uint32_t remaining = c_.Fs.FsMoveRemaining();
  total_ = std::max(total_, remaining);
  // Example: remaining first seen as 400, later 100; total stays 400 and the percent is (400 -
  // 100) * 100 / 400 = 75.
  const int percent = total_ == 0 ? 100 : static_cast<int>((total_ - remaining) * 100 / total_);
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    c_.Ui.DrawBar(bar_, static_cast<std::uint32_t>(percent));
  }
  // Percent and completion are tested apart; the step ends only when FsChangePending is false.
  if (c_.Fs.FsChangePending()) return;
  // The list file is made to exist again before success is reported.
  c_.Products.ProductListEnsureFile();
  step_ = RemoveAll::Idle;
  busy_.Release();
  c_.Dialogs.Message("All Products Removed", kPageRemoveProductSelect);
}

void PageRemoveProductSelect::PageTouch() {
  if (!IsPress() || c_.OperationBusy != 0) return;
  // Each category stores its purpose, with this page as the way back and the confirm page as the
  // next step, then opens the product picker.
  const auto choose = [&](ProductSelectPurposeValue purpose) {
    c_.Selection.ChooseForRemoval(purpose, kPageRemoveProductSelect, kPageRemoveProductConfirm);
    c_.Pages.RequestedPage = kPageSelectProduct;
  };
  if (Pressed(b_[kLocomotives])) choose(kSelectLocomotive);
  if (Pressed(b_[kTurnouts])) choose(kSelectTurnout);
  if (Pressed(b_[kAccessories])) choose(kSelectAccessory);
  if (Pressed(b_[kBack])) c_.Pages.RequestedPage = kPageTools;
  if (Pressed(b_[kRemoveAll])) {
    c_.Dialogs.Ask(kRemoveAllQuestion, "Are you sure you want to Remove all Products?", "Yes",
                   "No");
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageRemoveProductSelect", kPageRemoveProductSelect);
}

}  // namespace zk
