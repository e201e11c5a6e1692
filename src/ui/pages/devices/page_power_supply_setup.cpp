/*
 * Drives the setup screen of the power supply under control. PageLoad loads the layout and either
 * sends on a text typed on this page's keyboards or asks the supply for its name, password and
 * option. Each PagePoll redraws only what differs from the shown_ copies, then runs the save one
 * step, then checks the transfer engine. A save goes StartSave, then SaveStep through Started,
 * Storing and Finishing as the supply's store status moves, then ListWrite while the product list
 * takes a changed name or password. A refused store, a timeout or an engine message each stop it
 * through SaveEnded. Touches are ignored while OperationBusy is nonzero.
 */
#include "ui/pages/devices/page_power_supply_setup.h"

#include <cstring>

#include "core/bytes.h"
#include "core/soft_timers.h"
#include "devices/device_records.h"
#include "products/product_catalogue.h"
#include "products/product_list.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
// Indices into b_. kDrawnOnly1 and kDrawnOnly10 are drawn but no touch is ever tested on them.
enum : std::size_t {
  kBack = 0,
  kDrawnOnly1 = 1,
  kLink = 2,
  kBattery = 3,
  kHelp = 4,
  kEditName = 5,
  kEditPassword = 6,
  kSave = 8,
  kOption = 9,
  kDrawnOnly10 = 10,
  kBusy = 11,
};
// Indices into f_, the text fields of the layout.
enum : std::size_t { kTitle = 0, kNameText = 1, kPasswordText = 2 };
// Index into r_, whose one bar shows the save progress 0 to 4.
enum : std::size_t { kProgressBar = 0 };

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kOptionSetImage = 1, kOptionClearImage = 0;
// 480,000 ms is eight minutes for a whole save before it counts as failed.
constexpr std::uint32_t kSaveTimeoutMs = 480'000;
// What the supply reports while it stores: 1 and 2 early, 3 and 4 late, 0 done.
constexpr std::uint8_t kStoredEarly = 2, kStoredLate = 4;
// A typed product name is kept shorter than the field, as the list shows it.
constexpr std::size_t kTypedNameChars = 24;

// The tickets tell this page's two keyboards apart when KeyboardReturned fetches their results.
constexpr DialogTicket kNameEntry{kPagePowerSupplySetup, 0};
constexpr DialogTicket kPasswordEntry{kPagePowerSupplySetup, 1};
}  // namespace

void PagePowerSupplySetup::PageLoad() {
  UseLayout("KE PagePowerSupplySetup");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  const PowerSupplyState& s = c_.Devices.PowerSupply.State;
  // The option button exists only when this is true. Otherwise PageDraw fills its square white and
  // PageTouch ignores it.
  ebx75_ = PowerSupplyIsEbx75(c_.Products, s.Address);
  save_ = SaveState::Idle;
  progress_ = 0;
  // -1 matches no progress value or option byte (0 to 255), so the first poll draws both.
  shownProgress_ = -1;
  shownResponding_ = -1;
  shownOption_ = -1;
  // False makes the first poll draw the name and password, whatever they hold.
  textsShown_ = false;
  engineMessage_.PageOpened(c_.Transfers);
  // Also runs on a plain load. With no keyboard result it reads the settings.
  KeyboardReturned();
}

// Back from the keyboard this page opened, typed or cancelled: a text typed
// goes to the supply. Any other way in reads the settings afresh.
void PagePowerSupplySetup::KeyboardReturned() {
  PowerSupplyControl& supply = c_.Devices.PowerSupply;
  PowerSupplyState& s = supply.State;
  // Both results are fetched before any test. Only when neither keyboard reports an outcome are
  // the three settings read from the supply.
  const DialogResult name = c_.Dialogs.Take(kNameEntry);
  const DialogResult password = c_.Dialogs.Take(kPasswordEntry);
  if (name.outcome == DialogOutcome::None && password.outcome == DialogOutcome::None) {
    for (PowerSupplyItem item : {kPowerItemName, kPowerItemPassword, kPowerItemOption}) {
      supply.ReadConfiguration(item);
    }
    return;
  }
  // An accepted name wins. The password result is then not used in the same return.
  if (name.Accepted()) {
    // The span is cut to its first 25 elements (24 characters and a terminator), so the typed text
    // reaches no further into ProductName.
    CopyText(std::span(s.ProductName).first(kTypedNameChars + 1), name.text);
    // Marks the name for the product list at the end of the next save.
    nameChanged_ = true;
    supply.WriteConfiguration(kPowerItemName);
  } else if (password.Accepted() &&
             std::strncmp(s.Password.data(), password.text, s.Password.size()) != 0) {
    // A password equal to the stored one sends nothing and marks nothing. RetakePassword gets the
    // same text, because it is what SaveStep hands the product list.
    passwordChanged_ = true;
    CopyText(s.Password, password.text);
    CopyText(s.RetakePassword, password.text);
    supply.WriteConfiguration(kPowerItemPassword);
  }
}

// Draws the fixed parts only. Resetting shownOption_ and textsShown_ leaves the option button,
// name and password to the next poll, which draws them over the cleared screen.
void PagePowerSupplySetup::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  // Buttons 0 to 4: back, the drawn-only one, link, battery and help.
  for (std::size_t i = kBack; i <= kHelp; ++i) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kTitle], "Power Supply Adjust");
  for (std::size_t i : {kEditName, kEditPassword, kSave, kDrawnOnly10}) ui.DrawWidget(b_[i]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  // On other supplies the option square is painted white, hiding whatever the layout holds there.
  if (!ebx75_) ui.FillWidget(b_[kOption], kWhite);
  shownOption_ = -1;
  textsShown_ = false;
}

void PagePowerSupplySetup::DrawOption() {
  const std::uint8_t option = c_.Devices.PowerSupply.State.OptionByte;
  // The byte itself is remembered, not just set or clear, so PagePoll redraws on any change of the
  // byte.
  shownOption_ = option;
  b_[kOption].ImageNumber = option != 0 ? kOptionSetImage : kOptionClearImage;
  c_.Ui.DrawWidget(b_[kOption]);
}

// One mask character per password character.
void PagePowerSupplySetup::DrawPassword() {
  const PowerSupplyState& s = c_.Devices.PowerSupply.State;
  shownPassword_ = s.Password;
  // shownPassword_ takes s.Password by assignment, so both are 13 chars. strnlen stops at 12, so
  // mask[12] stays '\0'. For example, "abc" draws as "***".
  std::array<char, 13> mask{};
  const std::size_t n = strnlen(s.Password.data(), s.Password.size() - 1);
  std::memset(mask.data(), '*', n);
  c_.Ui.DrawLabel(f_[kPasswordText], mask.data());
}

void PagePowerSupplySetup::PagePoll() {
  PowerSupplyControl& supply = c_.Devices.PowerSupply;
  PowerSupplyState& s = supply.State;
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  DrawLinkIndicator(ui, b_[kLink], s.Responding, shownResponding_);
  ui.DrawBusyIndicator(b_[kBusy]);
  // Only an EBX-75 shows the option, so no other supply redraws it.
  if (ebx75_ && s.OptionByte != shownOption_) DrawOption();
  const bool all = !textsShown_;
  textsShown_ = true;
  if (all || s.ProductName != shownName_) {
    shownName_ = s.ProductName;
    // Forcing the last element to '\0' keeps the drawn copy terminated even when the supply's
    // field is full.
    shownName_.back() = '\0';
    DrawFittedLabel(f_[kNameText], shownName_.data());
  }
  if (all || s.Password != shownPassword_) DrawPassword();
  // The supply refused to store. The flag is cleared so the message comes once, and the supply is
  // let go before the message. The return skips this poll's save step and bar.
  if ((s.ControlFlags & kPowerStoreRefused) != 0) {
    s.ControlFlags &= static_cast<std::uint16_t>(~kPowerStoreRefused);
    save_ = SaveState::Idle;
    SaveEnded();
    c_.Dialogs.Message("Output must be off.", kId);
    return;
  }
  // SaveStep runs before the engine check, so an engine message ends even a save that just
  // finished.
  SaveStep();
  if (EngineMessageShown()) return;
  // The bar is redrawn only when the step changes, from 0 up to 4 in ListWrite.
  if (progress_ != shownProgress_) {
    shownProgress_ = progress_;
    ui.DrawBar(r_[kProgressBar], static_cast<std::uint32_t>(progress_));
  }
}

// An operation of the transfer engine ended with a message: the supply is
// let go and the message shown, whatever this page was doing.
bool PagePowerSupplySetup::EngineMessageShown() {
  // A null message means nothing ended. A message returns the save to Idle, clears OperationBusy
  // and leaves.
  const char* message = engineMessage_.Take(c_.Transfers);
  if (message == nullptr) return false;
  save_ = SaveState::Idle;
  c_.OperationBusy = 0;
  SaveEnded();
  // kPageInformation is not one of the supply's own pages, so LeaveFor drops the supply before the
  // message shows.
  LeaveFor(kPageInformation);
  c_.Dialogs.Message(message, kPageMain);
  return true;
}

// ---- Save -----------------------------------------------------------------

void PagePowerSupplySetup::StartSave() {
  // Back is painted out while the save runs. SaveEnded draws it again.
  c_.Ui.FillWidget(b_[kBack], kWhite);
  c_.Devices.PowerSupply.StartSave(c_.OperationBusy);
  SoftTimer& timer = c_.Timers[kPageLongTimer];
  // The period is set before Restart, so the timer counts the full eight minutes from now.
  timer.SetPeriod(kSaveTimeoutMs);
  timer.Restart();
  save_ = SaveState::Started;
}

// Advances the save by at most one stage per poll. Statuses 1, 2, 3, 4, 0 trace like this: Started
// holds at 1 and 2 and passes at 3. Storing holds at 3 and 4 and passes at 0. Finishing sees 0 and
// moves to ListWrite. A status of 0 passes every stage at once.
void PagePowerSupplySetup::SaveStep() {
  PowerSupplyControl& supply = c_.Devices.PowerSupply;
  const std::uint8_t status = supply.State.StoreStatus;
  switch (save_) {
    case SaveState::Idle:
      return;
    case SaveState::Started:
      progress_ = 1;
      if (status == 0 || status > kStoredEarly) save_ = SaveState::Storing;
      break;
    case SaveState::Storing:
      progress_ = 2;
      if (status == 0 || status > kStoredLate) save_ = SaveState::Finishing;
      break;
    case SaveState::Finishing:
      progress_ = 3;
      // Finishing waits for 0 exactly, the store being done.
      if (status != 0) break;
      supply.StopSaveStatus();
      listWriteAsked_ = false;
      // The list keeps the name shown and the password control is taken with.
      if (passwordChanged_ || nameChanged_) {
        const PowerSupplyState& s = supply.State;
        // Both texts go to the list whichever of them changed.
        c_.Products.ProductListSetPendingPassword(s.Address, s.RetakePassword.data());
        c_.Products.ProductListSetPendingName(s.Address, s.ProductName.data());
        c_.Products.ProductListStartUpdate();
        listWriteAsked_ = true;
        passwordChanged_ = false;
        nameChanged_ = false;
      }
      // ListWrite follows even with no list update. listWriteAsked_ false then ends the save on
      // the next poll.
      save_ = SaveState::ListWrite;
      break;
    case SaveState::ListWrite:
      progress_ = 4;
      // Waits only for an update this save asked for.
      if (listWriteAsked_ && c_.Products.ProductListBusy()) break;
      save_ = SaveState::Idle;
      SaveEnded();
      return;
  }
  // The timeout is checked each poll the save still runs. Idle returns above, so a finished save
  // never reports it.
  if (save_ != SaveState::Idle && c_.Timers[kPageLongTimer].Expired()) {
    save_ = SaveState::Idle;
    SaveEnded();
    c_.Dialogs.Message("Save failed - Timeout!", kId);
  }
}

// Shared end of every save, finished or stopped.
void PagePowerSupplySetup::SaveEnded() {
  c_.Devices.PowerSupply.EndSave();
  // The busy symbol clears its square once it sees the flag down.
  c_.Ui.DrawBusyIndicator(b_[kBusy]);
  c_.Ui.DrawWidget(b_[kBack]);
}

// ---- Touch ----------------------------------------------------------------

void PagePowerSupplySetup::PageTouch() {
  // Only presses count, and none while an operation holds OperationBusy.
  if (!IsPress() || c_.OperationBusy != 0) return;
  PowerSupplyControl& supply = c_.Devices.PowerSupply;
  if (Pressed(b_[kBack])) {
    supply.State.OutputChanged = 1;
    // The control page is one of the supply's own, so LeaveFor keeps the supply.
    return LeaveFor(kPageControlPowerSupply);
  }
  if (ebx75_ && Pressed(b_[kOption])) {
    // Any nonzero byte becomes 0, and 0 becomes 1. It is written at once and redrawn without
    // waiting for the poll.
    supply.State.OptionByte = supply.State.OptionByte != 0 ? 0 : 1;
    supply.WriteConfiguration(kPowerItemOption);
    return DrawOption();
  }
  if (Pressed(b_[kSave])) return StartSave();
  // The text comes back through KeyboardReturned when PageLoad runs again.
  if (Pressed(b_[kEditName])) return c_.Dialogs.EditText(kNameEntry, "Product Name", 2, 31);
  if (Pressed(b_[kEditPassword])) return c_.Dialogs.EditText(kPasswordEntry, "Password", 3, 12);
  if (Pressed(b_[kHelp])) c_.RequestHelp("PagePowerSupplySetup", kId);
}

// The supply's own pages keep it under control; any other page lets it go.
void PagePowerSupplySetup::LeaveFor(PageId next) {
  // The next page is always requested. Only leaving the supply's own two pages lets the supply go.
  c_.Pages.RequestedPage = next;
  if (next == kPageControlPowerSupply || next == kPagePowerSupplySetupKE) return;
  PowerSupplyControl& supply = c_.Devices.PowerSupply;
  // With no supply under control there is nothing to stop.
  if (supply.CurrentPowerSupply == nullptr) return;
  supply.StopSaveStatus();
  supply.RemoveStatusRequest();
  // Cleared last, after the save status and status request are ended on it.
  supply.CurrentPowerSupply = nullptr;
}

// Treated as leaving for the main page, so the supply is let go.
void PagePowerSupplySetup::PageLeave() {
  LeaveFor(kPageMain);
}

}  // namespace zk
