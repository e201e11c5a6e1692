/*
 * Runs a password reset in two rounds through the transfer engine. Find starts a password query;
 * once the engine raises the answered flag, Found shows the product's texts and the Reset button,
 * and Reset starts the reset itself. Each PagePoll reads the engine's flags. Done, no-answer and
 * failure each end in a message dialog that first clears every flag the page watches. Both starts
 * need that no transfer is running and that TransferEnterFileMode returns 1.
 */
#include "ui/pages/radio/page_reset_password.h"

#include "radio/transfer_engine.h"
#include "ui/dialogs.h"

namespace zk {

namespace {

enum : std::size_t {
  kFrame = 0,
  kBattery = 1,
  kBack = 2,
  kHelp = 3,
  kFind = 4,
  kReset = 5,
};
// The instruction takes f_[1] and f_[2]; the product texts start at f_[3].
enum : std::size_t {
  kTitle = 0,
  kInstruction = 1,  // two lines
  kProductText = 3,  // two lines: the answering product's model and name
};
// The flags a query or reset raises for this page. They are cleared together on entry and again
// when the page ends.
constexpr std::uint16_t kResetFlags =
    TRANSFER_RESET_ANSWERED | TRANSFER_RESET_NO_ANSWER | TRANSFER_RESET_DONE;

}  // namespace

void PageResetPassword::PageLoad() {
  UseLayout("KE PageResetPassword");
  LoadButtons(b_);
  LoadFields(f_);
  found_ = false;
  // What an earlier visit's query left is not this visit's answer.
  TransferEngine& t = c_.Transfers;
  // Only cleared when no transfer runs, so a transfer still in flight keeps the flags it has
  // raised.
  if (!t.TransferRunning()) t.TransferFlags &= static_cast<std::uint16_t>(~kResetFlags);
}

void PageResetPassword::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(f_[kTitle], "Reset Password");
  DrawInstruction("Cycle Power on Product");
  // Reset is not drawn here; it appears only once Found has run.
  for (std::size_t i : {kBack, kHelp, kFind}) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
}

void PageResetPassword::DrawInstruction(const char* first) {
  c_.Ui.DrawLabel(f_[kInstruction], first);
  c_.Ui.DrawLabel(f_[kInstruction + 1], "then Press Reset Button");
}

void PageResetPassword::PageTouch() {
  if (!IsPress()) return;
  TransferEngine& t = c_.Transfers;
  if (Pressed(b_[kBack])) c_.Pages.RequestedPage = kPageTools;
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageResetPassword", kId);
  // Back and Help work at any time, but Find and Reset are ignored while a transfer runs.
  if (t.TransferRunning()) return;
  // A leftover failure flag is cleared before the query starts; otherwise PagePoll would end the
  // page on it.
  if (!found_ && Pressed(b_[kFind]) && t.TransferEnterFileMode() == 1) {
    t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_FAILED);
    t.TransferStartPasswordQuery();
  }
  // Reset counts only after an answer, so a touch where its unshown button lies does nothing
  // before then.
  if (found_ && Pressed(b_[kReset]) && t.TransferEnterFileMode() == 1) {
    t.TransferStartPasswordReset();
  }
}

void PageResetPassword::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  TransferEngine& t = c_.Transfers;
  const std::uint16_t flags = t.TransferFlags;
  // Handled once: Found clears the answered flag itself.
  if ((flags & TRANSFER_RESET_ANSWERED) != 0 && !found_) Found();
  // In one poll the checks run in order: answered, then done, then no answer, then failure.
  if ((flags & TRANSFER_RESET_DONE) != 0) return End("Password Reset!", kPageTools);
  if ((flags & TRANSFER_RESET_NO_ANSWER) != 0) {
    return End(found_ ? "Fail - No Response!" : "Product not found!", kPageTools);
  }
  // An engine failure returns to Main, not Tools.
  if ((flags & TRANSFER_FAILED) != 0) return End(t.TransferStatusText.data(), kPageMain);
}

// The product that answered: its texts and the button that resets it.
void PageResetPassword::Found() {
  TransferEngine& t = c_.Transfers;
  t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_RESET_ANSWERED);
  found_ = true;
  DrawInstruction("Cycle Power On Product");
  // Find is blanked in white because found_ now blocks it.
  c_.Ui.FillWidget(b_[kFind], 0xFFFF);
  c_.Ui.DrawWidget(b_[kReset]);
  for (std::size_t i = 0; i < t.ResetTexts.size(); ++i) {
    DrawFittedLabel(f_[kProductText + i], t.ResetTexts[i].data());
  }
}

void PageResetPassword::End(const char* text, PageId returnPage) {
  // Clearing the flags here stops the next poll from ending the page a second time.
  c_.Transfers.TransferFlags &= static_cast<std::uint16_t>(~(kResetFlags | TRANSFER_FAILED));
  c_.Dialogs.Message(text, returnPage);
}

}  // namespace zk
