/*
 * Runs the setup page for the selected locomotive. The name and password come back from keyboard
 * dialogs, the master volume from a slider, and the picture from a list of the locomotive's own
 * files shown on the text selection page. Each name, password or picture is written to the
 * locomotive at once and leaves a setting pending. PagePoll waits for the slot's configuration-set
 * bit, then starts a save whose steps follow the store status the control reports, update the
 * product list and may store changed user buttons. While a setting, save or picture choice runs,
 * the page holds the busy state, registers itself as the running operation and hides the
 * navigation buttons, and EndOperation resets all of this when a step fails or control is taken
 * away.
 */
#include "ui/pages/products/page_locomotive_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/bytes.h"
#include "core/soft_timers.h"
#include "products/product_catalogue.h"
#include "products/product_list.h"
#include "radio/rf_command_set.h"
#include "radio/transfer_engine.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/general/page_select_text.h"
#include "ui/pages/products/page_locomotive_button_setup.h"

namespace zk {

namespace {
// Indices into b_; index 0 has no name here and is drawn by PageDraw's first loop.
enum : std::size_t {
  kSave = 1,
  kVolume = 2,
  kHelp = 3,
  kBattery = 4,
  kName = 5,
  kPassword = 6,
  kSlot = 7,
  kButtons = 8,
  kBusy = 9,
  kAdvanced = 10,
  kMore = 11,
  kBack = 12,
};
enum : std::size_t {
  kNameText = 0,
  kPasswordText = 1,
  kTitle = 2,
  kPicturePrompt = 3,
  kVolumeText = 4
};
// Indices into r_; the progress bar is given the save step number.
enum : std::size_t { kVolumeBar = 0, kProgressBar = 1 };

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr char kMask = '*';
// Store status thresholds: above 2 the locomotive writes, above 4 it checks.
constexpr std::uint8_t kStoreWriting = 2, kStoreChecking = 4;
// Where DrawImageReduced places the picture; the touch frame below lies one pixel inside it.
constexpr int kPictureX = 160, kPictureY = 40;
// The picture is touched inside its frame, these edges included.
constexpr int kPictureLeft = 161, kPictureRight = 319, kPictureTop = 41, kPictureBottom = 99;
// The range of the volume slider and of ApplySliderValue's clamp.
constexpr std::uint8_t kMinimumVolume = 20, kMaximumVolume = 100;

// Tickets tie each dialog's result to this page; TakeDialogs collects them on the next load.
constexpr DialogTicket kNameEntry{kPageLocomotiveSetup, 0};
constexpr DialogTicket kPasswordEntry{kPageLocomotiveSetup, 1};
constexpr DialogTicket kVolumeSlider{kPageLocomotiveSetup, 2};

}  // namespace

void PageLocomotiveSetup::PageLoad() {
  UseLayout("KE PageLocomotiveSetup");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  // Cleared so the next poll draws name, password, volume and progress again on the cleared
  // screen, even when they equal what an earlier visit showed.
  namesShown_ = false;
  shownVolume_ = -1;
  shownStep_ = -1;
  LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  if (selected == nullptr) return;
  TakeDialogs(*selected);
  // Coming back from the picture list, or while a sent setting still waits for its
  // acknowledgement, nothing is read again and the running step goes on with
  // LocomotiveConfiguration as it is.
  if (settingPending_ || pictureStep_ == PICTURE_CHOOSING) return;
  for (std::uint8_t item :
       {kLocoConfigName, kLocoConfigPicture, kLocoConfigPassword, kLocoConfigMasterVolume}) {
    // The reads are only asked here; their answers fill LocomotiveConfiguration, and DrawValues
    // shows them when they differ from the screen.
    c_.Control.ReadConfigurationItem(item);
  }
}

// A name or password typed on the keyboard goes to the locomotive at once;
// its acknowledgement starts the save, so the locomotive and the product
// list never disagree for long.
void PageLocomotiveSetup::TakeDialogs(LocomotiveSlot& selected) {
  LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  if (const DialogResult name = c_.Dialogs.Take(kNameEntry); name.Accepted()) {
    // The typed text passes through a buffer of kTypedNameChars + 1 chars, so at most
    // kTypedNameChars reach the locomotive; the name is sent even when unchanged.
    std::array<char, kTypedNameChars + 1> typed{};
    CopyText(typed, name.text);
    CopyText(configuration.Name, typed.data());
    c_.Control.WriteConfigurationText(kLocoConfigName, configuration.Name.data(), kTypedNameChars);
    SettingSent();
  }
  // A password equal to the current one, compared over the whole array, sends nothing; a new one
  // is also kept in the slot, where the save later takes it for the product list.
  if (const DialogResult password = c_.Dialogs.Take(kPasswordEntry);
      password.Accepted() && std::strncmp(password.text, configuration.Password.data(),
                                          configuration.Password.size()) != 0) {
    CopyText(configuration.Password, password.text);
    CopyText(selected.SlotPassword, configuration.Password.data());
    c_.Control.WriteConfigurationText(kLocoConfigPassword, configuration.Password.data(),
                                      kPasswordChars);
    SettingSent();
  }
  // The slider sent every value while it moved; its end leaves nothing to do.
  c_.Dialogs.Take(kVolumeSlider);
}

// Clamps before sending, e.g. 150 becomes 100 and 5 becomes 20; each value is written to the
// locomotive without starting a save.
void PageLocomotiveSetup::ApplySliderValue(std::uint8_t /*kind*/, std::int32_t value) {
  LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  configuration.MasterVolume =
      static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, kMinimumVolume, kMaximumVolume));
  c_.Control.WriteMasterVolume(configuration.MasterVolume);
}

void PageLocomotiveSetup::SettingSent() {
  if (LocomotiveSlot* selected = c_.Control.SelectedLocomotive) {
    // Clearing the bit first means only a new acknowledgement ends the wait in PagePoll.
    selected->SlotStatus &= static_cast<std::uint16_t>(~kSlotConfigurationSet);
  }
  // changed_ makes the coming save update the product list.
  changed_ = true;
  settingPending_ = true;
  busy_ = c_.HoldBusy();
  c_.Control.RunningOperation = this;
  SoftTimer& timer = c_.Timers[kPageTimer];
  // Each request restarts the timer, so kReplyMs, 4000 ms, counts from the latest one before "Load
  // Failed".
  timer.SetPeriod(kReplyMs);
  timer.Restart();
}

void PageLocomotiveSetup::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  // Buttons up to kSlot are always drawn; the busy indicator comes from the poll and the rest from
  // DrawNavigation.
  for (std::size_t i = 0; i <= kSlot; ++i) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kTitle], "Locomotive Setup");
  // A pending setting or any picture step from listing to choosing shows the wait prompt.
  const bool waiting = settingPending_ || (pictureStep_ != PICTURE_IDLE);
  ui.DrawLabel(f_[kPicturePrompt], waiting ? "Please Wait..." : "Touch To Select");
  if (busy_.Held()) {
    ClearNavigation();
  } else {
    DrawNavigation();
  }
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  ProductRecord record;
  // The picture comes from the product list record, which SaveStepPoll updates only near the end
  // of a save.
  if (selected != nullptr && c_.Products.ProductListFind(selected->SlotAddress, record)) {
    DrawPicture(record.PictureName.data());
  }
  // Models without sound get their volume button blanked, and PageTouch ignores it for them too.
  if (!SoundModel()) ui.FillWidget(b_[kVolume], kWhite);
}

void PageLocomotiveSetup::DrawPicture(const char* name) {
  // A negative index means the file is not held here; nothing is drawn and the frame keeps what it
  // had.
  if (const int picture = c_.Fs.FsFindFile(name); picture >= 0) {
    c_.Draw.DrawImageReduced(picture, kPictureX, kPictureY);
  }
}

bool PageLocomotiveSetup::SoundModel() const {
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  return selected != nullptr && ModelHasSound(c_.Products, selected->SlotAddress);
}

// The tuning pages are reached only from the control page's side.
void PageLocomotiveSetup::DrawNavigation() {
  c_.Ui.DrawWidget(b_[kBack]);
  // Reached from a tuning page, only the back button shows; PageTouch ignores the others in that
  // case as well.
  if (ReturnPage != kPageControlLocomotive) return;
  c_.Ui.DrawWidget(b_[kAdvanced]);
  c_.Ui.DrawWidget(b_[kMore]);
  c_.Ui.DrawWidget(b_[kButtons]);
}

void PageLocomotiveSetup::ClearNavigation() {
  // The same four buttons DrawNavigation draws are painted over in white.
  for (std::size_t i : {kBack, kAdvanced, kMore, kButtons}) c_.Ui.FillWidget(b_[i], kWhite);
}

// ---- Poll -----------------------------------------------------------------

void PageLocomotiveSetup::PagePoll() {
  // The battery indicator is kept current even with no locomotive selected.
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  if (selected == nullptr) return;
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
  c_.Ui.DrawBusyIndicator(b_[kBusy]);
  DrawValues();
  // A refusal is handled before the step poll, so a refused save ends in this pass instead of
  // advancing.
  if ((selected->SlotStatus & kSlotStoreRefused) != 0) SaveRefused(*selected);
  SaveStepPoll(*selected);
  PictureStepPoll(*selected);
  // saveRunning_ covers only the locomotive's store phases; from SAVE_PRODUCT_LIST on it is false,
  // so this long timeout, restarted by StartSave, no longer applies.
  if (saveRunning_ && c_.Timers[kPageLongTimer].Expired()) {
    EndSave();
    c_.Dialogs.Message("Save failed - Timeout!", kId);
  }
  if (settingPending_) {
    // The acknowledgement of a name, password or picture starts the save at once.
    if ((selected->SlotStatus & kSlotConfigurationSet) != 0) {
      settingPending_ = false;
      StartSave();
    } else if (c_.Timers[kPageTimer].Expired()) {
      settingPending_ = false;
      c_.Ui.DrawLabel(f_[kPicturePrompt], "Load Failed");
      EndOperation();
      DrawNavigation();
    }
  }
  // The progress bar is redrawn only when the step number changes, 0 when idle up to 5 when done.
  if (saveStep_ != shownStep_) {
    shownStep_ = saveStep_;
    c_.Ui.DrawBar(r_[kProgressBar], saveStep_);
  }
}

void PageLocomotiveSetup::DrawValues() {
  const LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  Widgets& ui = c_.Ui;
  // Volume shows only for sound models; e.g. 75 draws the bar at 75 and the label "75 %", and the
  // 8-char buffer fits "100 %".
  if (SoundModel() && configuration.MasterVolume != shownVolume_) {
    shownVolume_ = configuration.MasterVolume;
    ui.DrawBar(r_[kVolumeBar], configuration.MasterVolume);
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%d %%", shownVolume_);
    ui.DrawLabel(f_[kVolumeText], text.data());
  }
  // Name and password are compared as whole arrays with what is on screen; namesShown_ forces the
  // first draw after each load.
  if (!namesShown_ || shownName_ != configuration.Name) {
    shownName_ = configuration.Name;
    ui.DrawLabel(f_[kNameText], shownName_.data());
  }
  if (!namesShown_ || shownPassword_ != configuration.Password) {
    shownPassword_ = configuration.Password;
    // The password shows as one star per character, e.g. "abc" as "***"; the buffer starts zeroed,
    // so the stars end where the password ends.
    std::array<char, 13> masked{};
    std::fill_n(masked.begin(), BoundedLength(shownPassword_), kMask);
    ui.DrawLabel(f_[kPasswordText], masked.data());
  }
  namesShown_ = true;
}

// ---- Save -----------------------------------------------------------------

// The knob drives nothing while the locomotive stores.
void PageLocomotiveSetup::StartSave() {
  busy_ = c_.HoldBusy();
  c_.Control.RunningOperation = this;
  ClearNavigation();
  saveRunning_ = true;
  // The knob target is kept in savedKnobTarget_; SAVE_FINISHING or EndSave gives it back.
  savedKnobTarget_ = std::exchange(c_.KnobTarget, nullptr);
  SoftTimer& timer = c_.Timers[kPageLongTimer];
  timer.Restart();
  c_.Control.StartStoring();
  // From here SaveStepPoll follows the store status on each poll.
  saveStep_ = SAVE_WRITING;
}

void PageLocomotiveSetup::SaveStepPoll(LocomotiveSlot& selected) {
  const std::uint8_t status = c_.Control.StoreStatus;
  // Each case advances at most one step per poll. StoreStatus 1 or 2 keeps writing and 3 or more
  // moves on; 3 or 4 keeps checking and 5 or more moves on; 0 moves on from either, so a status of
  // 0 throughout passes writing, checking and finishing on three polls.
  switch (saveStep_) {
    case SAVE_IDLE:
      return;
    case SAVE_WRITING:
      if (status == 0 || status > kStoreWriting) saveStep_ = SAVE_CHECKING;
      return;
    case SAVE_CHECKING:
      if (status == 0 || status > kStoreChecking) saveStep_ = SAVE_FINISHING;
      return;
    case SAVE_FINISHING: {
      // Finishing waits for status 0; only then the knob returns and status requests stop.
      if (status != 0) return;
      saveRunning_ = false;
      c_.KnobTarget = savedKnobTarget_;
      c_.Control.StopStoreStatus();
      // changed_ is cleared as it is read; a save with no setting sent since the last one leaves
      // the product list alone.
      if (std::exchange(changed_, false)) {
        const LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
        // The pending values come from LocomotiveConfiguration and the slot's password, and one
        // update then sends them together.
        c_.Products.ProductListSetPendingName(selected.SlotAddress, configuration.Name.data());
        c_.Products.ProductListSetPendingPicture(selected.SlotAddress,
                                                 configuration.PictureName.data());
        c_.Products.ProductListSetPendingPassword(selected.SlotAddress,
                                                  selected.SlotPassword.data());
        DrawPicture(configuration.PictureName.data());
        c_.Ui.DrawLabel(f_[kPicturePrompt], "Touch To Select");
        c_.Products.ProductListStartUpdate();
      }
      saveStep_ = SAVE_PRODUCT_LIST;
      return;
    }
    case SAVE_PRODUCT_LIST:
      // The product list is written before any button store starts.
      if (c_.Products.ProductListBusy()) return;
      // Buttons changed since the last save are stored in the file too.
      if (c_.Control.ButtonSetupChanged && !c_.Transfers.TransferRunning()) {
        c_.Control.ButtonSetupChanged = false;
        // storingButtons_ is true only when file mode was entered and the store started;
        // ButtonSetupChanged is cleared even if either call returns 0, while a running transfer
        // leaves it set for a later save.
        storingButtons_ = c_.Transfers.TransferEnterFileMode() != 0 &&
                          c_.Transfers.TransferStartStoreUserButtons() != 0;
      }
      saveStep_ = SAVE_DONE;
      return;
    case SAVE_DONE:
      if (c_.Transfers.TransferRunning()) return;
      // Only a failed store that this save started counts; the flag is cleared either way.
      if (std::exchange(storingButtons_, false) &&
          (c_.Transfers.TransferFlags & TRANSFER_FAILED) != 0) {
        return EngineError();
      }
      // Normal end: the page stops being the running operation and navigation comes back.
      saveStep_ = SAVE_IDLE;
      c_.Control.RunningOperation = nullptr;
      busy_.Release();
      DrawNavigation();
      return;
  }
}

// The store of the buttons failed: the engine's own words, and the
// locomotive pages are left.
void PageLocomotiveSetup::EngineError() {
  saveStep_ = SAVE_IDLE;
  EndOperation();
  // The message leads to the main page rather than back to this one.
  c_.Dialogs.Message(c_.Transfers.TransferStatusText.data(), kPageMain);
  c_.Control.LeaveLocomotivePages();
}

void PageLocomotiveSetup::SaveRefused(LocomotiveSlot& selected) {
  // The refused bit is cleared so each refusal gives one message.
  selected.SlotStatus &= static_cast<std::uint16_t>(~kSlotStoreRefused);
  EndSave();
  DrawNavigation();
  c_.Dialogs.Message("Cannot save now. Locomotive speed must be 0.0% and all sounds must be off.",
                     kId);
}

// A save that cannot finish gives the knob back and stops asking.
void PageLocomotiveSetup::EndSave() {
  // The knob goes back only while saveRunning_ shows it is still held; from SAVE_FINISHING on it
  // was returned already.
  if (saveRunning_) c_.KnobTarget = savedKnobTarget_;
  saveRunning_ = false;
  saveStep_ = SAVE_IDLE;
  EndOperation();
}

void PageLocomotiveSetup::EndOperation() {
  c_.Control.StopStoreStatus();
  saveRunning_ = false;
  settingPending_ = false;
  pictureStep_ = PICTURE_IDLE;
  saveStep_ = SAVE_IDLE;
  // RunningOperation is cleared only if this page holds it, so another operation's registration
  // stays.
  if (c_.Control.RunningOperation == this) c_.Control.RunningOperation = nullptr;
  busy_.Release();
}

// ---- Picture --------------------------------------------------------------

// The locomotive lists its picture files; their names are asked one by one
// and offered on the text selection page.
void PageLocomotiveSetup::StartPictureChoice() {
  LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  busy_ = c_.HoldBusy();
  c_.Control.RunningOperation = this;
  ClearNavigation();
  c_.Ui.DrawLabel(f_[kPicturePrompt], "Please Wait...");
  SoftTimer& timer = c_.Timers[kPageTimer];
  timer.SetPeriod(kReplyMs);
  timer.Restart();
  // PageTouch has already checked that a locomotive is selected before this is reached.
  c_.Control.RequestFileList(*selected, kLocoGetPictureFiles);
  pictureStep_ = PICTURE_LISTING;
}

void PageLocomotiveSetup::PictureStepPoll(LocomotiveSlot& selected) {
  // arrived tests and clears a status bit, so each reply is taken once.
  const auto arrived = [&selected](std::uint16_t mark) {
    if ((selected.SlotStatus & mark) == 0) return false;
    selected.SlotStatus &= static_cast<std::uint16_t>(~mark);
    return true;
  };
  const char* reply = c_.Control.LocomotiveDataText();
  switch (pictureStep_) {
    case PICTURE_IDLE:
      return;
    case PICTURE_LISTING:
      if (arrived(kSlotFileListArrived)) {
        // The first reply byte is the file count, read as unsigned and capped at kPictureChoices,
        // e.g. 9 gives 6; the file numbers follow from the second byte.
        pictureCount_ = std::min<std::size_t>(static_cast<std::uint8_t>(reply[0]), kPictureChoices);
        if (pictureCount_ == 0) {
          EndPictureChoice("Touch To Select");
          c_.Dialogs.Message("No files to select!", kId);
          return;
        }
        for (std::size_t i = 0; i < pictureCount_; ++i) {
          pictureFiles_[i] = static_cast<std::uint8_t>(reply[1 + i]);
        }
        // break leads below, where the first name is asked.
        pictureNames_ = {};
        pictureNamed_ = 0;
        pictureStep_ = PICTURE_NEXT_NAME;
        break;
      }
      if (c_.Timers[kPageTimer].Expired()) return EndPictureChoice("Load Failed");
      return;
    case PICTURE_NAMING:
      if (arrived(kSlotFileNameArrived)) {
        // pictureNamed_ counts the names held and indexes the next one; a name is asked only while
        // fewer than pictureCount_ are held.
        CopyText(pictureNames_[pictureNamed_++], reply);
        pictureStep_ = PICTURE_NEXT_NAME;
        break;
      }
      // Each name gets its own kReplyMs, since each request restarts the timer.
      if (c_.Timers[kPageTimer].Expired()) return EndPictureChoice("Load Failed");
      return;
    case PICTURE_CHOOSING:
      // Any result from the text selection page other than a chosen row ends the choice.
      if (selectText_.SelectTextResult == kSelectTextChosen) return PictureChosen(selected);
      if (selectText_.SelectTextResult != kSelectTextNone) EndPictureChoice("Touch To Select");
      return;
    case PICTURE_NEXT_NAME:
      break;
  }
  // Reached after the list and after each name: asks the next name or, once all are named, offers
  // the list.
  if (pictureNamed_ < pictureCount_) {
    SoftTimer& timer = c_.Timers[kPageTimer];
    timer.SetPeriod(kReplyMs);
    timer.Restart();
    c_.Control.RequestFileName(selected, pictureFiles_[pictureNamed_]);
    pictureStep_ = PICTURE_NAMING;
    return;
  }
  // The choice is the user's: nothing is busy while the names are offered.
  busy_.Release();
  selectText_.UseRows();
  selectText_.SetTitle("Select Picture");
  selectText_.SetReturnPage(kId);
  for (std::size_t i = 0; i < pictureCount_; ++i) {
    selectText_.SelectTextAddRow(static_cast<int>(i), pictureNames_[i].data());
  }
  // The result is reset before the page opens, so only the new choice is read.
  selectText_.SelectTextResult = kSelectTextNone;
  pictureStep_ = PICTURE_CHOOSING;
  // On return, PageLoad sees PICTURE_CHOOSING and asks nothing of the locomotive.
  c_.Pages.RequestedPage = kPageSelectText;
}

// Only a picture the controller holds can be shown for the locomotive, so
// another one is refused before anything is sent.
void PageLocomotiveSetup::PictureChosen(LocomotiveSlot& selected) {
  selectText_.SelectTextResult = kSelectTextNone;
  // A row outside the names held gives an empty name; any name the file system does not find is
  // refused.
  const auto row = static_cast<std::size_t>(selectText_.ChosenRow);
  const char* name = row < pictureCount_ ? pictureNames_[row].data() : "";
  if (c_.Fs.FsFindFile(name) < 0) {
    EndPictureChoice("Touch To Select");
    c_.Dialogs.Message("File not local!", kId);
    return;
  }
  pictureStep_ = PICTURE_IDLE;
  LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  CopyText(configuration.PictureName, name);
  // The name is written as the array's length less its terminator.
  c_.Control.WriteConfigurationText(kLocoConfigPicture, configuration.PictureName.data(),
                                    configuration.PictureName.size() - 1);
  c_.Ui.DrawLabel(f_[kPicturePrompt], "Please Wait...");
  selected.SlotStatus &= static_cast<std::uint16_t>(~kSlotConfigurationSet);
  // Its acknowledgement starts a save that, with changed_ set, puts the new picture into the
  // product list.
  SettingSent();
}

void PageLocomotiveSetup::EndPictureChoice(const char* prompt) {
  c_.Ui.DrawLabel(f_[kPicturePrompt], prompt);
  EndOperation();
  DrawNavigation();
}

// ---- Touch ----------------------------------------------------------------

void PageLocomotiveSetup::PageTouch() {
  // Only presses count, and none while an operation is busy or a picture choice runs.
  if (!IsPress() || c_.OperationBusy != 0 || pictureStep_ != PICTURE_IDLE) return;
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  if (selected == nullptr) return;
  // Back leads to ReturnPage and resets it to the control page in the same step.
  if (Pressed(b_[kBack])) return LeaveFor(std::exchange(ReturnPage, kPageControlLocomotive));
  if (ReturnPage == kPageControlLocomotive) {
    if (Pressed(b_[kAdvanced])) return LeaveFor(kPageLocomotiveSetupAdvanced1);
    if (Pressed(b_[kButtons])) return PageLocomotiveButtonSetup::Open(c_);
    // More opens the first tuning page the model has: QVM, else DCC setup, else the speed table.
    if (Pressed(b_[kMore])) {
      const ProductAddress address = selected->SlotAddress;
      if (ModelHasQvm(c_.Products, address)) return LeaveFor(kPageLocoSetupQvm);
      if (ModelHasDccSetup(c_.Products, address)) return LeaveFor(kPageLocoSetupDccAnalog);
      return LeaveFor(kPageLocoSetupSpeedTable);
    }
  }
  if (Pressed(b_[kSave])) return StartSave();
  const TouchInput& touch = c_.Touch;
  // The inclusive frame, x 161 to 319 and y 41 to 99, starts the picture choice.
  if (touch.TouchX >= kPictureLeft && touch.TouchX <= kPictureRight &&
      touch.TouchY >= kPictureTop && touch.TouchY <= kPictureBottom) {
    return StartPictureChoice();
  }
  if (Pressed(b_[kVolume]) && SoundModel()) {
    SliderRequest request;
    CopyText(request.title, "Master Sound Volume");
    CopyText(request.unit, "%");
    request.minimum = kMinimumVolume;
    request.maximum = kMaximumVolume;
    request.scale = 100;
    request.value = c_.Control.LocomotiveConfiguration.MasterVolume;
    request.extraImages = {12, 11};
    request.SliderKind = kSliderMasterVolume;
    request.returnPage = kId;
    // The page becomes the slider's target, so each move reaches ApplySliderValue; TakeDialogs
    // only discards the final result.
    c_.Dialogs.SetSliderTarget(kSliderMasterVolume, *this);
    c_.Dialogs.Slide(kVolumeSlider, request);
    return;
  }
  if (Pressed(b_[kName])) return c_.Dialogs.EditText(kNameEntry, "Product Name", 2, 31);
  if (Pressed(b_[kPassword])) return c_.Dialogs.EditText(kPasswordEntry, "Password", 3, 12);
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageLocomotiveSetup", kId);
}

void PageLocomotiveSetup::LeaveFor(PageId page) {
  // Status requests stop before the page changes.
  c_.Control.StopStoreStatus();
  c_.Pages.RequestedPage = page;
  c_.Control.LeaveLocomotivePages();
}

}  // namespace zk
