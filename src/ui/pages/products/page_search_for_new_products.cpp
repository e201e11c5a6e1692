/*
 * Runs a radio search through the transfer engine and shows its status text and progress. A search
 * starts on load with an empty password unless a transfer is already running. The password button
 * opens a text dialog; the typed password comes back on the next load and starts a search with it,
 * while an entry not accepted goes to the main page. When a search started here stops, PagePoll
 * releases the busy hold and shows a failure message, a full bar with only back, or the idle
 * buttons.
 */
#include "ui/pages/products/page_search_for_new_products.h"

#include <cstring>

#include "core/bytes.h"
#include "radio/transfer_engine.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kBack = 1, kBusy = 3, kPassword = 4, kBattery = 5, kHelp = 6 };
enum : std::size_t { kTitle = 0, kStatus = 1 };
constexpr std::size_t kPasswordChars = 12;
constexpr DialogTicket kPasswordEntry{kPageSearchForNewProducts};
}  // namespace

void PageSearchForNewProducts::PageLoad() {
  UseLayout("KE PageSearchForNewProducts");
  LoadButtons(b_);
  LoadFields(f_);
  c_.Ui.LoadFieldWidget2(bar_, 0);
  // Cleared so the first poll draws the engine's text and progress afresh.
  shownText_ = {};
  shownProgress_ = 0;
  TransferEngine& engine = c_.Transfers;
  if (const DialogResult typed = c_.Dialogs.Take(kPasswordEntry);
      typed.outcome != DialogOutcome::None) {
    if (!typed.Accepted()) {
      c_.Pages.RequestedPage = kPageMain;
    } else if (!engine.TransferRunning()) {
      StartSearch(typed.text);
    }
    return;
  }
  // Reached only by a load with no password result; a returning password dialog leaves started_ as
  // it was.
  started_ = false;
  if (!engine.TransferRunning()) StartSearch("");
}

void PageSearchForNewProducts::StartSearch(const char* password) {
  // The copy holds at most kPasswordChars characters plus the terminator.
  std::array<char, kPasswordChars + 1> bounded{};
  CopyText(bounded, password);
  TransferEngine& engine = c_.Transfers;
  // The search runs in direct mode, which drops every constant update first.
  if (engine.TransferEnterFileMode() == 0 || engine.TransferStartSearch(bounded.data()) == 0) {
    return;
  }
  // The password press is ignored until ShowIdleButtons sets passwordEnabled_ again, and back
  // stays blanked.
  started_ = true;
  idleButtons_ = false;
  passwordEnabled_ = false;
  busy_ = c_.HoldBusy();
  c_.Ui.FillWidget(b_[kBack], 0xFFFF);
}

void PageSearchForNewProducts::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(f_[kTitle], "Search for Products");
  c_.Ui.DrawWidget(b_[2]);
  c_.Ui.DrawBar(bar_, 0);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  c_.Ui.DrawWidget(b_[kHelp]);
  c_.Ui.DrawBusyIndicator(b_[kBusy]);
  // While a search runs, back and password stay hidden.
  if (!c_.Transfers.SearchRunning) ShowIdleButtons();
}

void PageSearchForNewProducts::ShowIdleButtons() {
  c_.Ui.DrawWidget(b_[kBack]);
  c_.Ui.DrawWidget(b_[kPassword]);
  idleButtons_ = true;
  passwordEnabled_ = true;
}

void PageSearchForNewProducts::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  c_.Ui.DrawBusyIndicator(b_[kBusy]);
  TransferEngine& engine = c_.Transfers;
  // The label is redrawn only when the engine's text differs from the copy last drawn.
  if (std::strncmp(shownText_.data(), engine.SearchText.data(), shownText_.size()) != 0) {
    CopyText(shownText_, engine.SearchText.data());
    DrawFittedLabel(f_[kStatus], shownText_.data());
  }
  if (engine.TransferProgress >= 0 && engine.TransferProgress != shownProgress_) {
    shownProgress_ = engine.TransferProgress;
    c_.Ui.DrawBar(bar_, static_cast<std::uint32_t>(shownProgress_));
  }
  // Waits for a search started here to stop; once the idle buttons are up, nothing more is done.
  if (!started_ || engine.SearchRunning || idleButtons_) return;
  busy_.Release();
  if ((engine.TransferFlags & TRANSFER_FAILED) != 0) {
    c_.Dialogs.Message(engine.TransferStatusText.data(), kPageMain);
    return;
  }
  // A product was added: the search got to its end. The step-done bit may
  // be left from an earlier operation; the progress is this search's own.
  const bool nothingAdded =
      (engine.TransferFlags & (TRANSFER_NO_NEW_PRODUCT | TRANSFER_NOT_RECOGNISED)) != 0;
  // Example: flags with neither no-product bit and progress 100 fill the bar and show back alone;
  // otherwise password and back return for another try.
  if (!nothingAdded && engine.TransferProgress == 100) {
    c_.Ui.DrawBar(bar_, 100);
    c_.Ui.DrawWidget(b_[kBack]);
    idleButtons_ = true;
    return;
  }
  ShowIdleButtons();
}

void PageSearchForNewProducts::PageTouch() {
  if (!IsPress() || c_.OperationBusy != 0) return;
  if (Pressed(b_[kBack])) c_.Pages.RequestedPage = kPageMain;
  if (Pressed(b_[kPassword]) && passwordEnabled_) {
    c_.Dialogs.EditText(kPasswordEntry, "Password", 0, kPasswordChars);
  }
  if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageSearchForNewProducts", kPageSearchForNewProducts);
  }
}

}  // namespace zk
