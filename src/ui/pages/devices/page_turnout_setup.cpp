/*
 * Edits the turnout module's settings and runs the save that stores them in the module. PageLoad
 * resets the shown copies and, through KeyboardReturned, either sends a text just typed or reads
 * all five configuration items afresh. PagePoll redraws each item only when the module's state
 * differs from its shown copy, advances the save, and shows any transfer-engine message. Style and
 * type touches change the state in place and write it at once; name and password touches open a
 * text entry. The save is a state machine stepped once per poll and bounded by the page's long
 * timer. It adds a product-list update when the password changed.
 */
#include "ui/pages/devices/page_turnout_setup.h"

#include <cstring>

#include "core/bytes.h"
#include "core/soft_timers.h"
#include "devices/device_records.h"
#include "products/product_list.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
// Indices into b_. PageDraw draws buttons 1 to 9 and 12; the style and type buttons are first
// drawn by PagePoll once their images are chosen.
enum : std::size_t {
  kFrame = 0,
  kLink = 1,
  kBattery = 2,
  kHelp = 3,
  kEditName = 4,
  kEditPassword = 5,
  kAdvanced = 6,
  kBack = 7,
  kSave = 9,
  kBusy = 10,
  kType = 20,
};
// Style and name buttons by output.
constexpr std::array<std::size_t, kAccessoryOutputs> kStyleButtons{11, 14, 15, 16};
constexpr std::array<std::size_t, kAccessoryOutputs> kNameButtons{13, 17, 18, 19};
// Indices into f_. Output n's name goes in field kOutputName1 + n.
enum : std::size_t {
  kTitle = 0,
  kNameText = 1,
  kPasswordText = 2,
  kHeading = 3,
  kTypeCaption = 4,
  kOutputName1 = 5,
};
// r_ holds the save progress bar alone.
enum : std::size_t { kProgressBar = 0 };

constexpr std::uint16_t kWhite = 0xFFFF;
// Indexed by the style value 0 to 2 that PageTouch cycles through. A value of 3 or more keeps the
// button's current image.
constexpr std::array<std::uint16_t, 3> kStyleImages{6, 5, 7};
// Indexed by TurnoutType 0 to 2. Larger values keep the current image.
constexpr std::array<std::uint16_t, 3> kTypeImages{8, 10, 9};
// 480,000 ms, or eight minutes, for the whole save from StartSave to the end of the list write.
constexpr std::uint32_t kSaveTimeoutMs = 480'000;
// What the module reports while it stores: 1 and 2 early, 3 and 4 late, 0 done.
constexpr std::uint8_t kStoredEarly = 2, kStoredLate = 4;
// A typed product name is kept shorter than the field, as the list shows it.
constexpr std::size_t kTypedNameChars = 24;

// Each ticket tags one dialog this page opens, so each result is taken back by its own ticket.
constexpr DialogTicket kNameEntry{kPageTurnoutSetup, 0};
constexpr DialogTicket kPasswordEntry{kPageTurnoutSetup, 1};
constexpr DialogTicket kOutputNameEntry{kPageTurnoutSetup, 2};

// Compares at most N characters: a text longer than the array equals it when the first N
// characters match.
template <std::size_t N>
bool SameText(const std::array<char, N>& a, const char* b) {
  return std::strncmp(a.data(), b, N) == 0;
}
}  // namespace

void PageTurnoutSetup::PageLoad() {
  UseLayout("KE PageTurnoutSetup");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  // Each shown value starts at -1 or empty, so the first poll draws everything.
  save_ = SaveState::Idle;
  progress_ = 0;
  shownProgress_ = -1;
  shownResponding_ = -1;
  shownType_ = -1;
  shownStyle_.fill(-1);
  textsShown_ = false;
  // A store status left from before is cleared before any save starts.
  c_.Devices.Accessory.State.StoreStatus = 0;
  engineMessage_.PageOpened(c_.Transfers);
  KeyboardReturned();
}

// Back from the keyboard with a text: it goes to the module, and the
// status comes again. Any other way in reads the settings afresh.
void PageTurnoutSetup::KeyboardReturned() {
  AccessoryControl& accessory = c_.Devices.Accessory;
  AccessoryState& s = accessory.State;
  // All three results are taken each time. Only the first accepted one, in the order name,
  // password, output name, is acted on.
  const DialogResult name = c_.Dialogs.Take(kNameEntry);
  const DialogResult password = c_.Dialogs.Take(kPasswordEntry);
  const DialogResult outputName = c_.Dialogs.Take(kOutputNameEntry);
  if (name.Accepted()) {
    // At most kTypedNameChars + 1 = 25 bytes of ProductName take the typed text. The array's last
    // byte is then forced to NUL.
    CopyText(std::span(s.ProductName).first(kTypedNameChars + 1), name.text);
    s.ProductName.back() = '\0';
    accessory.WriteConfiguration(kAccessoryItemName);
  } else if (password.Accepted()) {
    // The password is written, and passwordChanged_ set, only when it differs. passwordChanged_
    // later makes the save update the product list.
    if (!SameText(s.Password, password.text)) {
      CopyText(s.Password, password.text);
      passwordChanged_ = true;
      accessory.WriteConfiguration(kAccessoryItemPassword);
    }
  } else if (outputName.Accepted()) {
    // editedOutput_ was set by PageTouch before the entry opened.
    auto& edited = s.OutputNames[editedOutput_];
    if (!SameText(edited, outputName.text)) {
      CopyText(edited, outputName.text);
      accessory.WriteConfiguration(kAccessoryItemOutputNames);
    }
  } else {
    // With no accepted text, all five items are read from the module and no status request is
    // registered.
    for (AccessoryItem item : {kAccessoryItemName, kAccessoryItemPassword, kAccessoryItemStyles,
                               kAccessoryItemOutputNames, kAccessoryItemTurnoutType}) {
      accessory.ReadConfiguration(item);
    }
    return;
  }
  // Each keyboard path removed the status request when it opened, so a write registers it again.
  accessory.RegisterStatusRequest();
}

void PageTurnoutSetup::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Turnout Setup");
  for (std::size_t i = 1; i <= 9; ++i) ui.DrawWidget(b_[i]);
  ui.DrawWidget(b_[12]);
  ui.DrawLabel(f_[kHeading], "Style          Name");
  for (std::size_t i : kNameButtons) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kTypeCaption], "Type");
  ui.DrawBatteryIndicator(true, b_[kBattery]);
}

void PageTurnoutSetup::DrawStyle(std::size_t n) {
  const std::uint8_t style = c_.Devices.Accessory.State.OutputStyles[n];
  shownStyle_[n] = style;
  // shownStyle_ is recorded before drawing, so PagePoll stops redrawing once it matches the state.
  Widget& button = b_[kStyleButtons[n]];
  if (style < kStyleImages.size()) button.ImageNumber = kStyleImages[style];
  c_.Ui.DrawWidget(button);
}

void PageTurnoutSetup::DrawType() {
  const std::uint8_t type = c_.Devices.Accessory.State.TurnoutType;
  shownType_ = type;
  if (type < kTypeImages.size()) b_[kType].ImageNumber = kTypeImages[type];
  c_.Ui.DrawWidget(b_[kType]);
}

// One mask character per password character.
void PageTurnoutSetup::DrawPassword() {
  const AccessoryState& s = c_.Devices.Accessory.State;
  shownPassword_ = s.Password;
  std::array<char, 13> mask{};
  // Counts at most 12 characters of the 13-byte password. The 13-byte zeroed mask therefore keeps
  // a NUL after its stars: a password "abc" draws "***".
  const std::size_t n = strnlen(s.Password.data(), s.Password.size() - 1);
  std::memset(mask.data(), '*', n);
  c_.Ui.DrawLabel(f_[kPasswordText], mask.data());
}

void PageTurnoutSetup::PagePoll() {
  const AccessoryState& s = c_.Devices.Accessory.State;
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  DrawLinkIndicator(ui, b_[kLink], s.Responding, shownResponding_);
  ui.DrawBusyIndicator(b_[kBusy]);
  // textsShown_ makes the first poll after PageLoad draw every text, even when the state equals
  // the empty shown copies.
  const bool all = !textsShown_;
  textsShown_ = true;
  if (all || s.ProductName != shownName_) {
    shownName_ = s.ProductName;
    // The shown copy is forced to end in NUL before it is drawn, so a name filling the whole array
    // still prints bounded.
    shownName_.back() = '\0';
    ui.DrawLabel(f_[kNameText], shownName_.data());
  }
  if (all || s.Password != shownPassword_) DrawPassword();
  for (std::size_t n = 0; n < kAccessoryOutputs; ++n) {
    // Styles and type rely on their -1 starts rather than textsShown_ to be drawn on the first
    // poll.
    if (s.OutputStyles[n] != shownStyle_[n]) DrawStyle(n);
    if (all || s.OutputNames[n] != shownNames_[n]) {
      shownNames_[n] = s.OutputNames[n];
      shownNames_[n].back() = '\0';
      ui.DrawLabel(f_[kOutputName1 + n], shownNames_[n].data());
    }
  }
  if (s.TurnoutType != shownType_) DrawType();
  // The save advances first. A transfer-engine message then ends it and takes the page over, and
  // the progress bar is not redrawn on that poll.
  SaveStep();
  if (EngineMessageShown()) return;
  if (progress_ != shownProgress_) {
    shownProgress_ = progress_;
    ui.DrawBar(r_[kProgressBar], static_cast<std::uint32_t>(progress_));
  }
}

// An operation of the transfer engine ended with a message: the module's
// status stops and the message is shown, whatever this page was doing.
bool PageTurnoutSetup::EngineMessageShown() {
  const char* message = engineMessage_.Take(c_.Transfers);
  if (message == nullptr) return false;
  // Clearing OperationBusy lets presses in again. LeaveFor to the information page stops the save
  // status and removes the status request before the message shows, with the main page as its
  // return.
  save_ = SaveState::Idle;
  c_.OperationBusy = 0;
  SaveEnded();
  LeaveFor(kPageInformation);
  c_.Dialogs.Message(message, kPageMain);
  return true;
}

// ---- Save -----------------------------------------------------------------

void PageTurnoutSetup::StartSave() {
  // Back is blanked white while saving, and SaveEnded draws it again. PageTouch ignores every
  // press while OperationBusy is nonzero.
  c_.Ui.FillWidget(b_[kBack], kWhite);
  c_.Devices.Accessory.StartSave(c_.OperationBusy);
  // The timer starts with the save, so the timeout covers all stages together.
  SoftTimer& timer = c_.Timers[kPageLongTimer];
  timer.SetPeriod(kSaveTimeoutMs);
  timer.Restart();
  save_ = SaveState::Started;
}

// Each poll moves at most one stage, and the progress is set before any move. With statuses 1, 3,
// 4, 0, 0 on successive polls: Started stays at 1, moves to Storing at 3, Storing stays at 4,
// moves to Finishing at 0, and Finishing at 0 stops the status and goes to ListWrite. The bar
// reads 1, 1, 2, 2, 3, then 4.
void PageTurnoutSetup::SaveStep() {
  if (save_ == SaveState::Idle) return;
  AccessoryControl& accessory = c_.Devices.Accessory;
  const std::uint8_t status = accessory.State.StoreStatus;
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
      if (status != 0) break;
      accessory.StopSaveStatus();
      // Records whether ListWrite must wait for the product list.
      listWriteAsked_ = false;
      // The list keeps the password the controller takes control with.
      if (passwordChanged_) {
        passwordChanged_ = false;
        const AccessoryState& s = accessory.State;
        c_.Products.ProductListSetPendingPassword(s.Address, s.Password.data());
        c_.Products.ProductListSetPendingName(s.Address, s.ProductName.data());
        c_.Products.ProductListStartUpdate();
        listWriteAsked_ = true;
      }
      save_ = SaveState::ListWrite;
      break;
    case SaveState::ListWrite:
      progress_ = 4;
      // Without a list update, ListWrite ends on the next poll.
      if (listWriteAsked_ && c_.Products.ProductListBusy()) break;
      save_ = SaveState::Idle;
      SaveEnded();
      return;
  }
  // The timeout is checked only when a save is still running after this step. Expiry ends it with
  // a message that returns to this page.
  if (save_ != SaveState::Idle && c_.Timers[kPageLongTimer].Expired()) {
    save_ = SaveState::Idle;
    SaveEnded();
    c_.Dialogs.Message("Save failed - Timeout!", kId);
  }
}

void PageTurnoutSetup::SaveEnded() {
  c_.Devices.Accessory.EndSave();
  // The busy symbol clears its square once it sees the flag down.
  c_.Ui.DrawBusyIndicator(b_[kBusy]);
  c_.Ui.DrawWidget(b_[kBack]);
}

// ---- Touch ----------------------------------------------------------------

void PageTurnoutSetup::PageTouch() {
  // Presses are ignored while an operation is busy, including during a save.
  if (!IsPress() || c_.OperationBusy != 0) return;
  AccessoryControl& accessory = c_.Devices.Accessory;
  AccessoryState& s = accessory.State;
  for (std::size_t n = 0; n < kAccessoryOutputs; ++n) {
    if (Pressed(b_[kStyleButtons[n]])) {
      // Styles cycle 0, 1, 2, 0. A larger value also wraps: 5 becomes 0.
      s.OutputStyles[n] = static_cast<std::uint8_t>((s.OutputStyles[n] + 1) % 3);
      accessory.WriteConfiguration(kAccessoryItemStyles);
      return DrawStyle(n);
    }
    if (Pressed(b_[kNameButtons[n]])) {
      editedOutput_ = n;
      // The output-name entry opens without LeaveFor, so it stops the save status and removes the
      // request itself. Its last argument is one less than kOutputNameField.
      c_.Dialogs.EditText(kOutputNameEntry, "Turnout Name", 0, kOutputNameField - 1);
      accessory.StopSaveStatus();
      accessory.RemoveStatusRequest();
      return;
    }
  }
  if (Pressed(b_[kSave])) return StartSave();
  if (Pressed(b_[kType])) {
    s.TurnoutType = static_cast<std::uint8_t>((s.TurnoutType + 1) % 3);
    accessory.WriteConfiguration(kAccessoryItemTurnoutType);
    return DrawType();
  }
  // Back and advanced keep the module's status request, since LeaveFor returns early for those two
  // pages.
  if (Pressed(b_[kBack])) return LeaveFor(kPageControlTurnout);
  if (Pressed(b_[kAdvanced])) return LeaveFor(kPageTurnoutSetupAdvanced);
  if (Pressed(b_[kEditName])) {
    // KeyboardReturned keeps at most kTypedNameChars characters of whatever is typed here.
    c_.Dialogs.EditText(kNameEntry, "Product Name", 2, 31);
    return LeaveFor(kPageKeyboardAlphaNumeric);
  }
  if (Pressed(b_[kEditPassword])) {
    c_.Dialogs.EditText(kPasswordEntry, "Password", 0, 12);
    return LeaveFor(kPageKeyboardAlphaNumeric);
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageTurnoutSetup", kId);
}

void PageTurnoutSetup::LeaveFor(PageId next) {
  c_.Pages.RequestedPage = next;
  // The turnout control and advanced setup pages go on using the module's status, so only other
  // pages stop it.
  if (next == kPageControlTurnout || next == kPageTurnoutSetupAdvanced) return;
  c_.Devices.Accessory.StopSaveStatus();
  c_.Devices.Accessory.RemoveStatusRequest();
}

void PageTurnoutSetup::PageLeave() {
  // Requests the main page and stops the module's status as LeaveFor does.
  LeaveFor(kPageMain);
}

}  // namespace zk
