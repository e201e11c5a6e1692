/*
 * Edits one of the selected locomotive's function buttons in place, in the control's button
 * definition table, and sends every change to the locomotive straight away. PageLoad gathers what
 * the dialogs, the picture chooser and the text selection page hand back. PagePoll drives the
 * reading of the effect file list and then of each file name, one at a time on a single timer.
 * PageTouch starts those reads, the dialogs and the type changes. Redraws are batched through
 * redraw_, which PagePoll turns into DrawDefinition and DrawDcc, and c_.OperationBusy stays set
 * while a read is outstanding so touches are ignored until it ends or times out.
 */
#include "ui/pages/products/page_locomotive_button_setup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "core/bytes.h"
#include "core/soft_timers.h"
#include "products/button_definitions.h"
#include "products/product_catalogue.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/general/page_select_text.h"
#include "ui/pages/products/page_select_button.h"

namespace zk {

namespace {
// Indices into b_, the buttons LoadButtons reads from the layout.
enum : std::size_t {
  kBand = 0,
  kSlot = 1,
  kBattery = 2,
  kHelp = 3,
  kType = 4,
  kPicture = 5,
  kLatching = 6,
  kName = 7,
  kEffect = 8,
  kOutput = 9,
  kSecondOutput = 10,
  kNoRole = 11,
  kNext = 12,
  kPrevious = 13,
  kPosition = 14,
  kSoundOrSpeed = 15,
  kAdvanced2 = 16,
  kBack = 17,
  kDccFunction = 18,
  kBrightness = 19,
};
// Indices into f_, the text fields.
enum : std::size_t { kTitle = 0, kStatus = 1, kEffectName = 2, kButtonPageText = 3, kDccText = 4 };
// Indices into r_, the bars drawn with DrawBar.
enum : std::size_t { kVolumeBar = 0, kBrightnessBar = 2 };

constexpr std::uint16_t kWhite = 0xFFFF;
// Picture for each button type, indexed by ButtonType; a type past the end uses the last entry.
constexpr std::array<std::uint16_t, 4> kTypeImages{13, 12, 14, 11};
constexpr std::uint16_t kLatchingImage = 1, kMomentaryImage = 2;
constexpr std::uint16_t kFirstPositionImage = 3;
constexpr std::uint16_t kSoundVolumeImage = 52;
// When this bit of the DCC word is set the DCC function is hidden, see DccShown.
constexpr std::uint16_t kDccAnalogOnly = 0x4000;
// Given to a button that gives up its DCC function; being over 15 it draws as "x".
constexpr std::uint8_t kNoDccFunction = 63;
// The low two bits of ButtonFlags hold a mark and the upper six the DCC function; choosing a
// picture sets the mark to 2.
constexpr std::uint8_t kFlagsMark = 2, kFlagsMarkBits = 0x03;
// Volume runs from kMinimumLevel to kSoundLevel, the default for a sound; output 1 is the default
// for a light.
constexpr std::uint8_t kLightOutput = 1, kSoundLevel = 64, kMinimumLevel = 13;
constexpr std::uint8_t kMinimumBrightness = 20, kFullBrightness = 100;
constexpr std::size_t kPictureNameChars = 10;
// The name over the picture's lower rows, as the control page writes it.
constexpr int kNameRow = 26;

// The chosen row's index is stored in ButtonParameter3 as the action.
constexpr std::array<const char*, 4> kActions{"Notch Up", "Notch Down", "Set Load", "Brake"};

// Each ticket tells the dialogs which of this page's requests a result belongs to; TakeReturns
// asks for each one by its ticket.
constexpr DialogTicket kNameEntry{kPageLocomotiveButtonSetup, 0};
constexpr DialogTicket kVolumeSlider{kPageLocomotiveButtonSetup, 1};
constexpr DialogTicket kBrightnessSlider{kPageLocomotiveButtonSetup, 2};
constexpr DialogTicket kDccEntry{kPageLocomotiveButtonSetup, 3};

// The DCC function sits above the two mark bits, so values 0..63 fit.
std::uint8_t DccFunction(const ButtonDefinition& d) {
  return static_cast<std::uint8_t>(d.ButtonFlags >> 2);
}

// Keeps the two mark bits: flags 0x0E with function 5 gives (5 << 2) | 2 = 0x16.
void SetDccFunction(ButtonDefinition& d, std::uint8_t function) {
  d.ButtonFlags = static_cast<std::uint8_t>((function << 2) | (d.ButtonFlags & kFlagsMarkBits));
}

}  // namespace

// button_ is kept, so PageLoad reads the same button again from the locomotive.
void PageLocomotiveButtonSetup::Open(PageContext& context) {
  context.Pages.RequestedPage = kId;
  context.Control.LeaveLocomotivePages();
}

// The entry for button_ in the table the control sends from; every edit writes here before Send.
ButtonDefinition& PageLocomotiveButtonSetup::Definition() {
  return c_.Control.ButtonDefinitions[static_cast<std::size_t>(button_)];
}

// No selected locomotive counts as no sound.
bool PageLocomotiveButtonSetup::HasSound() const {
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  return selected != nullptr && ModelHasSound(c_.Products, selected->SlotAddress);
}

// No selected locomotive counts as no outputs.
int PageLocomotiveButtonSetup::OutputCount() const {
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  return selected == nullptr ? 0 : ModelOutputCount(c_.Products, selected->SlotAddress);
}

// Each family of models has its own row of output pictures.
std::uint16_t PageLocomotiveButtonSetup::OutputState(int output) const {
  ProductRecord record;
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  // Stays empty when there is no locomotive or it is not in the product list, which gives base 20.
  std::string_view model;
  if (selected != nullptr && c_.Products.ProductListFind(selected->SlotAddress, record)) {
    model = record.Model.data();
  }
  // Output n is picture base + n; for example output 2 in the first listed group is 38 + 2 = 40.
  int base = 20;
  if (model == "VD-3S-21" || model == "VD-3-21") {
    base = 38;
  } else if (model == "VD-3S-G" || model == "VD-4S-G" || model == "VD-5S-G") {
    base = 26;
  }
  return static_cast<std::uint16_t>(base + output);
}

// Hidden until a word has been read (-1), when the word is 0, and when the analog-only bit is set.
bool PageLocomotiveButtonSetup::DccShown() const {
  return shownDcc_ > 0 && (shownDcc_ & kDccAnalogOnly) == 0;
}

// ---- Load -----------------------------------------------------------------

void PageLocomotiveButtonSetup::PageLoad() {
  // The widgets have to be loaded before TakeReturns, because TypeDefaults sets b_[kType]'s
  // picture.
  UseLayout("KE PageLocomotiveButtonSetup");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  // Without a locomotive there is no definition to edit.
  if (c_.Control.SelectedLocomotive == nullptr) return;
  TakeReturns();
}

// What the page opened before has returned; each change goes to the
// locomotive at once.
void PageLocomotiveButtonSetup::TakeReturns() {
  ButtonDefinition& d = Definition();
  // Every source is checked in turn, and any accepted result marks the definition changed.
  bool changed = TakeSelection();
  if (const DialogResult volume = c_.Dialogs.Take(kVolumeSlider); volume.Accepted()) {
    // Clamped to 13..64, so 70 becomes 64.
    d.ButtonParameter1 = static_cast<std::uint8_t>(
        std::clamp<std::int32_t>(volume.value, kMinimumLevel, kSoundLevel));
    changed = true;
  }
  if (const DialogResult brightness = c_.Dialogs.Take(kBrightnessSlider); brightness.Accepted()) {
    d.ButtonParameter3 = static_cast<std::uint8_t>(
        std::clamp<std::int32_t>(brightness.value, kMinimumBrightness, kFullBrightness));
    changed = true;
  }
  if (const int picture = selectButton_.TakeChoice(); picture >= 0) {
    d.ButtonIcon = static_cast<std::uint16_t>(picture);
    // A new picture sets the mark bits to 2 and leaves the DCC function bits as they were.
    d.ButtonFlags = static_cast<std::uint8_t>((d.ButtonFlags & ~kFlagsMarkBits) | kFlagsMark);
    changed = true;
  }
  const DialogResult name = c_.Dialogs.Take(kNameEntry);
  if (name.Accepted()) {
    // Passed through an 11-char buffer, so the name keeps at most its first 10 characters.
    std::array<char, kPictureNameChars + 1> typed{};
    CopyText(typed, name.text);
    CopyText(d.ButtonName, typed.data());
    changed = true;
  }
  if (const DialogResult dcc = c_.Dialogs.Take(kDccEntry); dcc.Accepted()) {
    // The entry is clamped to F0..F15.
    const auto function = static_cast<std::uint8_t>(std::clamp(dcc.value, 0, 15));
    // One button per DCC function: the one that had it gives it up.
    for (int n = 0; n < kButtons; ++n) {
      ButtonDefinition& other = c_.Control.ButtonDefinitions[static_cast<std::size_t>(n)];
      if (n == button_ || DccFunction(other) != function) continue;
      SetDccFunction(other, kNoDccFunction);
      c_.Control.SendButtonDefinition(n);
    }
    SetDccFunction(d, function);
    changed = true;
  }
  // A change is sent and drawn by the next poll; the DCC word is not read again in that case, so
  // shownDcc_ keeps its value.
  if (changed) {
    Send();
    redraw_ = true;
    return;
  }
  // On a plain visit, with no name result and no name reading under way, parameter 1 is brought
  // into range and the button is read again from the locomotive.
  if (name.outcome == DialogOutcome::None && !reading_) {
    TypeDefaults();
    c_.Control.ReadButtonDefinition(button_);
  }
  // -1 hides the DCC function until the new reply is taken in PagePoll.
  shownDcc_ = -1;
  c_.Control.ReadConfigurationItem(kLocoConfigDccWord);
}

// The text selection page came back: another screen of names, or a choice.
bool PageLocomotiveButtonSetup::TakeSelection() {
  // Only a selection this page opened is handled, and the flag is cleared first so that result is
  // handled once.
  if (!selectionOpen_) return false;
  selectionOpen_ = false;
  // The result is reset to none as it is read.
  const std::uint8_t result = std::exchange(selectText_.SelectTextResult, kSelectTextNone);
  if (result == kSelectTextNextPage || result == kSelectTextPreviousPage) {
    // Paging moves screen_ and reads that screen's names, then reopens the selection; nothing is
    // changed yet.
    screen_ += result == kSelectTextNextPage ? 1 : -1;
    StartNames();
    return false;
  }
  if (result != kSelectTextChosen) return false;
  ButtonDefinition& d = Definition();
  const char* chosen = selectText_.SelectTextGetChoice();
  switch (selection_) {
    case Selection::Light: {
      CopyText(d.ButtonEffect, chosen);
      d.ButtonParameter3 = kFullBrightness;
      // The attributes follow the ids in the list: [n][ids][attributes].
      const int count = list_[0];
      const int entry = kNamesPerScreen * screen_ + selectText_.ChosenRow;
      const std::uint8_t attribute = list_[static_cast<std::size_t>(1 + count + entry)];
      // Attributes 0 and 1 leave no second output; any other value turns it on at output 2.
      d.ButtonParameter2 = attribute < 2 ? 0 : 2;
      break;
    }
    case Selection::Sound:
      CopyText(d.ButtonEffect, chosen);
      break;
    case Selection::Action:
      CopyText(d.ButtonEffect, chosen);
      // The row index is clamped to the four entries of kActions.
      d.ButtonParameter3 = static_cast<std::uint8_t>(
          std::clamp<int>(selectText_.ChosenRow, 0, static_cast<int>(kActions.size()) - 1));
      break;
    case Selection::None:
      // Nothing was pending, so the chosen text is not applied.
      return false;
  }
  selection_ = Selection::None;
  return true;
}

// Parameter 1 brought into the range of the button's type.
void PageLocomotiveButtonSetup::TypeDefaults() {
  ButtonDefinition& d = Definition();
  // The type picture is also set here, since PageLoad and StepType rely on it.
  b_[kType].ImageNumber = kTypeImages[std::min<std::size_t>(d.ButtonType, kTypeImages.size() - 1)];
  // A light's output has to lie in 1..OutputCount (at least 1), otherwise it becomes 1; a sound's
  // volume has to lie in 13..64, otherwise it becomes 64. For example, output 5 on a three-output
  // model goes back to 1.
  if (d.ButtonType == kButtonLight &&
      (d.ButtonParameter1 < 1 || d.ButtonParameter1 > std::max(OutputCount(), 1))) {
    d.ButtonParameter1 = kLightOutput;
  } else if (d.ButtonType == kButtonSound &&
             (d.ButtonParameter1 < kMinimumLevel || d.ButtonParameter1 > kSoundLevel)) {
    d.ButtonParameter1 = kSoundLevel;
  }
}

void PageLocomotiveButtonSetup::Send() {
  c_.Control.SendButtonDefinition(button_);
}

// ---- Draw -----------------------------------------------------------------

void PageLocomotiveButtonSetup::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kBand]);
  ui.DrawLabel(f_[kTitle], "Loco. Button Setup");
  // The fixed widgets are drawn whether or not a locomotive is selected.
  for (std::size_t i :
       {kSlot, kBattery, kHelp, kNoRole, kNext, kPrevious, kSoundOrSpeed, kAdvanced2, kBack}) {
    ui.DrawWidget(b_[i]);
  }
  // PagePoll draws these two again with false.
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  if (c_.Control.SelectedLocomotive == nullptr) return;
  DrawType();
  DrawHeader();
  DrawDefinition();
  DrawDcc();
  // The status label is shown only while names are being read.
  if (reading_) ui.DrawLabel(f_[kStatus], "Please Wait...");
}

void PageLocomotiveButtonSetup::ClearArea(std::size_t element) {
  c_.Ui.FillWidget(b_[element], kWhite);
}

// The picture with its name over the foot, the place among the eight of
// its button page, and which page.
void PageLocomotiveButtonSetup::DrawHeader() {
  const ButtonDefinition& d = Definition();
  Widgets& ui = c_.Ui;
  b_[kPicture].ImageNumber = d.ButtonIcon;
  ui.DrawWidget(b_[kPicture]);
  // The name is drawn in white over the picture's lower rows, centred across its width.
  c_.Draw.SetCurrentColour(kWhite);
  c_.Draw.DrawText(kFontSmall, b_[kPicture].x, b_[kPicture].y + kNameRow, d.ButtonName.data(),
                   b_[kPicture].width, TextCentred);
  // The 16 buttons are shown as two pages of eight: button 11 is position 3 (image 6) on Page 2.
  b_[kPosition].ImageNumber = static_cast<std::uint16_t>(button_ % 8 + kFirstPositionImage);
  ui.DrawWidget(b_[kPosition]);
  std::array<char, 16> page{};
  std::snprintf(page.data(), page.size(), "Page %d", button_ / 8 + 1);
  ui.DrawLabel(f_[kButtonPageText], page.data());
}

void PageLocomotiveButtonSetup::DrawType() {
  const ButtonDefinition& d = Definition();
  b_[kType].ImageNumber = kTypeImages[std::min<std::size_t>(d.ButtonType, kTypeImages.size() - 1)];
  c_.Ui.DrawWidget(b_[kType]);
}

// What each type shows; a sound or an action keeps its picture, name and
// effect choice as a light effect does.
void PageLocomotiveButtonSetup::DrawDefinition() {
  // Cleared first, so any caller's draw satisfies a pending redraw.
  redraw_ = false;
  const ButtonDefinition& d = Definition();
  Widgets& ui = c_.Ui;
  // No type, or a type past action, blanks every type-specific area.
  if (d.ButtonType == kButtonNone || d.ButtonType > kButtonAction) {
    for (std::size_t i :
         {kLatching, kPicture, kName, kEffect, kOutput, kSecondOutput, kBrightness}) {
      ClearArea(i);
    }
    for (std::size_t i : {kVolumeBar, kBrightnessBar}) ui.FillWidget(r_[i], kWhite);
    ui.FillWidget(f_[kEffectName], f_[kEffectName].background);
    return;
  }
  b_[kLatching].ImageNumber = d.Momentary != 0 ? kMomentaryImage : kLatchingImage;
  ui.DrawWidget(b_[kLatching]);
  ui.DrawWidget(b_[kName]);
  ui.DrawWidget(b_[kEffect]);
  DrawFittedLabel(f_[kEffectName], d.ButtonEffect.data());
  switch (d.ButtonType) {
    case kButtonLight:
      // Light: the first output picture, the second one only when parameter 2 is set, and the
      // brightness bar from parameter 3.
      b_[kOutput].ImageNumber = OutputState(d.ButtonParameter1);
      ui.DrawWidget(b_[kOutput]);
      if (d.ButtonParameter2 != 0) {
        b_[kSecondOutput].ImageNumber = OutputState(d.ButtonParameter2);
        ui.DrawWidget(b_[kSecondOutput]);
      } else {
        ClearArea(kSecondOutput);
      }
      ui.DrawWidget(b_[kBrightness]);
      ui.FillWidget(r_[kVolumeBar], kWhite);
      ui.DrawBar(r_[kBrightnessBar], d.ButtonParameter3);
      break;
    case kButtonSound:
      b_[kOutput].ImageNumber = kSoundVolumeImage;
      ui.DrawWidget(b_[kOutput]);
      ClearArea(kSecondOutput);
      ClearArea(kBrightness);
      ui.FillWidget(r_[kBrightnessBar], kWhite);
      // Volume 13..64 is scaled to the bar with rounding: 64 gives (64*78+25)/50 = 100 and 13
      // gives 20.
      ui.DrawBar(r_[kVolumeBar], (d.ButtonParameter1 * 78u + 25u) / 50u);
      break;
    // Action: only the latching, name and effect widgets stay.
    default:
      for (std::size_t i : {kOutput, kSecondOutput, kBrightness}) ClearArea(i);
      for (std::size_t i : {kVolumeBar, kBrightnessBar}) ui.FillWidget(r_[i], kWhite);
      break;
  }
}

// The DCC function while the locomotive has a DCC address it answers to.
void PageLocomotiveButtonSetup::DrawDcc() {
  // Hidden: both the button and its text are blanked.
  if (!DccShown()) {
    ClearArea(kDccFunction);
    c_.Ui.FillWidget(f_[kDccText], f_[kDccText].background);
    return;
  }
  c_.Ui.DrawWidget(b_[kDccFunction]);
  const std::uint8_t function = DccFunction(Definition());
  // Starts as "x" for a function over 15, such as 63; 0..15 print as F0..F15.
  std::array<char, 4> text{'x'};
  if (function <= 15) std::snprintf(text.data(), text.size(), "F%u", function);
  c_.Ui.DrawLabel(f_[kDccText], text.data());
}

// ---- Poll -----------------------------------------------------------------

void PageLocomotiveButtonSetup::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  if (selected == nullptr) return;
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
  // A definition reply arrived. The flag is cleared so the next reply is noticed; the header is
  // drawn now and the rest at the end of this poll.
  if ((selected->SlotStatus & kSlotButtonArrived) != 0) {
    selected->SlotStatus &= static_cast<std::uint16_t>(~kSlotButtonArrived);
    DrawType();
    DrawHeader();
    redraw_ = true;
  }
  // A list reply can start the name reading, whose first step then runs in the same poll.
  if (listRequested_) ListStep();
  if (reading_) NameStep();
  // The word is drawn once per change; after TakeReturns sets -1, any word read counts as a
  // change.
  const int dcc = c_.Control.LocomotiveConfiguration.DccWord;
  if (dcc != shownDcc_) {
    shownDcc_ = dcc;
    DrawDcc();
  }
  if (redraw_) {
    DrawDefinition();
    DrawDcc();
  }
}

// The locomotive's list of sound or light-effect files.
void PageLocomotiveButtonSetup::ListStep() {
  // PagePoll has already checked that a locomotive is selected.
  LocomotiveSlot& selected = *c_.Control.SelectedLocomotive;
  if ((selected.SlotStatus & kSlotFileListArrived) == 0) {
    // A timeout ends the reading with a message and clears the touch lock.
    if (c_.Timers[kPageTimer].Expired()) EndReading("Load Failed");
    return;
  }
  listRequested_ = false;
  // list_[0] is the count, then come the ids, then one attribute per id.
  list_ = c_.Control.LocomotiveDataReply;
  // An empty light list still opens the selection with no rows; an empty sound list only shows a
  // message.
  if (list_[0] != 0) {
    screen_ = 0;
    StartNames();
    return;
  }
  c_.OperationBusy = 0;
  if (selection_ == Selection::Light) {
    selectText_.UseRows();
    selectText_.SetRowArrows(false, false);
    selectText_.SetTitle("Select a Light Effect");
    OpenSelection();
  } else {
    selection_ = Selection::None;
    c_.Dialogs.Message("No files found!", kId);
  }
}

// The names of the entries of selection screen `screen_`, one at a time.
void PageLocomotiveButtonSetup::StartNames() {
  const int count = list_[0];
  // Screen n covers entries 6n..6n+5, cut at the count: with 8 files, screen 1 reads entries 6 and
  // 7.
  nameNext_ = kNamesPerScreen * screen_;
  nameEnd_ = std::min(count, nameNext_ + kNamesPerScreen);
  namesRead_ = 0;
  nameAsked_ = false;
  reading_ = true;
  c_.OperationBusy = 1;
  c_.Ui.DrawLabel(f_[kStatus], "Please Wait...");
  SoftTimer& timer = c_.Timers[kPageTimer];
  // The same timer covers each name request in turn; NameStep restarts it for every one.
  timer.SetPeriod(kReplyMs);
  timer.Restart();
}

void PageLocomotiveButtonSetup::NameStep() {
  LocomotiveSlot& selected = *c_.Control.SelectedLocomotive;
  // Each call either takes the answer to the name asked last or asks for the next one, never two
  // at once.
  if (nameAsked_) {
    if ((selected.SlotStatus & kSlotFileNameArrived) == 0) {
      if (c_.Timers[kPageTimer].Expired()) EndReading("Load Failed");
      return;
    }
    std::array<char, 32> name{};
    // At most 31 reply bytes are copied; the last char stays 0, so the name is terminated.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
      name[i] = static_cast<char>(c_.Control.LocomotiveDataReply[i]);
    }
    // The rows are cleared before a screen's first name.
    if (namesRead_ == 0) selectText_.UseRows();
    selectText_.SelectTextAddRow(namesRead_++, name.data());
    ++nameNext_;
    nameAsked_ = false;
  }
  if (nameNext_ < nameEnd_) {
    if (LocomotiveSlot* slot = c_.Control.SelectedLocomotive) {
      // list_[1 + n] is entry n's id.
      c_.Control.RequestFileName(*slot, list_[static_cast<std::size_t>(1 + nameNext_)]);
    }
    nameAsked_ = true;
    c_.Timers[kPageTimer].Restart();
    return;
  }
  reading_ = false;
  c_.OperationBusy = 0;
  if (namesRead_ == 0) selectText_.UseRows();
  const int count = list_[0];
  // The next arrow shows while entries remain past this screen and the previous arrow when screens
  // come before it; 8 entries on screen 0 show only the next arrow.
  selectText_.SetRowArrows(nameEnd_<count, screen_> 0);
  if (selection_ == Selection::Light) {
    selectText_.SetTitle("Select a Light Effect");
  } else {
    selectText_.SetTitle(namesRead_ == 0 ? "Select Sounds" : "Select a Sound");
  }
  OpenSelection();
}

void PageLocomotiveButtonSetup::OpenSelection() {
  // The select page returns here, and the result is reset so TakeSelection sees only what this
  // opening produces.
  selectText_.SetReturnPage(kId);
  selectText_.SelectTextResult = kSelectTextNone;
  selectionOpen_ = true;
  c_.Pages.RequestedPage = kPageSelectText;
}

void PageLocomotiveButtonSetup::EndReading(const char* status) {
  // Stops both reads and any pending selection, and shows the status.
  listRequested_ = false;
  reading_ = false;
  selection_ = Selection::None;
  c_.OperationBusy = 0;
  c_.Ui.DrawLabel(f_[kStatus], status);
}

// ---- Touch ----------------------------------------------------------------

void PageLocomotiveButtonSetup::PageTouch() {
  // Touches are ignored while a read holds OperationBusy.
  if (!IsPress() || c_.OperationBusy != 0) return;
  if (c_.Control.SelectedLocomotive == nullptr) return;
  ButtonDefinition& d = Definition();
  // These pages cannot be left while effects are being read.
  if (!ReadingEffects()) {
    if (Pressed(b_[kBack])) return LeaveFor(kPageLocomotiveSetup);
    if (Pressed(b_[kSoundOrSpeed])) {
      // A model with sound goes to the sound page, any other to the speed table.
      return LeaveFor(HasSound() ? kPageLocoSetupAdvancedSound : kPageLocoSetupSpeedTable);
    }
    if (Pressed(b_[kAdvanced2])) return LeaveFor(kPageLocomotiveSetupAdvanced2);
  }
  if (Pressed(b_[kNext]) || Pressed(b_[kPrevious])) {
    const int step = Pressed(b_[kNext]) ? 1 : -1;
    // Stays within buttons 0..15; the new button is drawn once its definition arrives.
    if (button_ + step < 0 || button_ + step >= kButtons) return;
    button_ += step;
    DrawHeader();
    c_.Control.ReadButtonDefinition(button_);
    return;
  }
  if (Pressed(b_[kType])) return StepType();
  if (Pressed(b_[kHelp])) return c_.RequestHelp("PageLocomotiveButtonSetup", kId);
  // The controls below need a type.
  if (d.ButtonType == kButtonNone) return;
  if (Pressed(b_[kLatching])) {
    // Toggled and sent, then read back, so the drawing follows the locomotive's reply.
    d.Momentary = d.Momentary != 0 ? 0 : 1;
    Send();
    c_.Control.ReadButtonDefinition(button_);
    return;
  }
  if (Pressed(b_[kEffect])) return ChooseEffect();
  if (Pressed(b_[kPicture])) return selectButton_.Choose(kId);
  if (Pressed(b_[kName])) return c_.Dialogs.EditText(kNameEntry, "Picture Name", 2, 10);
  if (Pressed(b_[kOutput])) {
    if (d.ButtonType == kButtonSound) return OpenSlider(true);
    if (d.ButtonType != kButtonLight) return;
    // The output cycles through 1..OutputCount: with 3 outputs, 3 wraps to 1.
    d.ButtonParameter1 = d.ButtonParameter1 >= OutputCount() ? 1 : d.ButtonParameter1 + 1;
    b_[kOutput].ImageNumber = OutputState(d.ButtonParameter1);
    c_.Ui.DrawWidget(b_[kOutput]);
    return Send();
  }
  // The second output cycles only when a light effect choice has already set it.
  if (Pressed(b_[kSecondOutput]) && d.ButtonType == kButtonLight && d.ButtonParameter2 != 0) {
    d.ButtonParameter2 = d.ButtonParameter2 >= OutputCount() ? 1 : d.ButtonParameter2 + 1;
    redraw_ = true;
    return Send();
  }
  if (Pressed(b_[kBrightness]) && d.ButtonType == kButtonLight) return OpenSlider(false);
  if (Pressed(b_[kDccFunction]) && DccShown()) {
    NumericRequest request;
    CopyText(request.texts[0], "DCC Fx");
    request.minimum = 0;
    request.maximum = 15;
    // The keyboard's "Maximum" and "Minimum" lines show these.
    CopyText(request.texts[1], "15");
    CopyText(request.texts[2], "0");
    c_.Dialogs.EditNumber(kDccEntry, request);
  }
}

// None, light effect, sound, action and round again; a model without sound
// skips the sound.
void PageLocomotiveButtonSetup::StepType() {
  // A model without sound steps from light straight to action, and past action the type wraps to
  // none.
  ButtonDefinition& d = Definition();
  d.ButtonType = static_cast<std::uint8_t>(d.ButtonType + 1);
  if (d.ButtonType == kButtonSound && !HasSound()) d.ButtonType = kButtonAction;
  if (d.ButtonType > kButtonAction) d.ButtonType = kButtonNone;
  // A light starts with a default effect, output 1, no second output and full brightness.
  if (d.ButtonType == kButtonLight) {
    CopyText(d.ButtonEffect, "On Off 1 Second");
    d.ButtonParameter1 = 1;
    d.ButtonParameter2 = 0;
    d.ButtonParameter3 = kFullBrightness;
  }
  TypeDefaults();
  DrawType();
  DrawHeader();
  DrawDefinition();
  Send();
}

void PageLocomotiveButtonSetup::ChooseEffect() {
  const ButtonDefinition& d = Definition();
  // The actions are a fixed list, so nothing is read from the locomotive.
  if (d.ButtonType == kButtonAction) {
    selection_ = Selection::Action;
    selectText_.UseRows();
    for (int i = 0; i < static_cast<int>(kActions.size()); ++i) {
      selectText_.SelectTextAddRow(i, kActions[static_cast<std::size_t>(i)]);
    }
    selectText_.SetRowArrows(false, false);
    selectText_.SetTitle("Select Action");
    OpenSelection();
    return;
  }
  selection_ = d.ButtonType == kButtonLight ? Selection::Light : Selection::Sound;
  // The request goes out, then ListStep waits up to kReplyMs for the reply.
  if (LocomotiveSlot* slot = c_.Control.SelectedLocomotive) {
    c_.Control.RequestFileList(*slot, selection_ == Selection::Light ? kLocoGetLightFiles
                                                                     : kLocoGetSoundFiles);
  }
  listRequested_ = true;
  screen_ = 0;
  c_.OperationBusy = 1;
  c_.Ui.DrawLabel(f_[kStatus], "Please Wait...");
  SoftTimer& timer = c_.Timers[kPageTimer];
  timer.SetPeriod(kReplyMs);
  timer.Restart();
}

// The sound volume is read back when the slider returns; the brightness is
// sent while the knob turns, so the light shows it at once.
void PageLocomotiveButtonSetup::OpenSlider(bool volume) {
  const ButtonDefinition& d = Definition();
  SliderRequest request;
  CopyText(request.title, volume ? "Sound Volume" : "Brightness");
  CopyText(request.unit, "%");
  request.minimum = volume ? kMinimumLevel : kMinimumBrightness;
  request.maximum = volume ? kSoundLevel : kFullBrightness;
  request.scale = volume ? 156 : 100;
  request.value = volume ? d.ButtonParameter1 : d.ButtonParameter3;
  request.extraImages =
      volume ? std::array<std::int16_t, 2>{12, 11} : std::array<std::int16_t, 2>{3, 2};
  // Only the brightness slider registers this page as the live target; the volume comes back
  // through TakeReturns.
  if (!volume) {
    request.SliderKind = kSliderButtonBrightness;
    c_.Dialogs.SetSliderTarget(kSliderButtonBrightness, *this);
  }
  c_.Dialogs.Slide(volume ? kVolumeSlider : kBrightnessSlider, request);
}

// Called while the knob turns: clamped to 20..100 (10 sends 20) and sent live; the final value
// still comes back through TakeReturns.
void PageLocomotiveButtonSetup::ApplySliderValue(std::uint8_t /*kind*/, std::int32_t value) {
  if (c_.Control.SelectedLocomotive == nullptr) return;
  Definition().ButtonParameter3 = static_cast<std::uint8_t>(
      std::clamp<std::int32_t>(value, kMinimumBrightness, kFullBrightness));
  c_.Control.SendButtonDefinition(button_, ProductControl::ButtonSend::Live);
}

void PageLocomotiveButtonSetup::LeaveFor(PageId page) {
  c_.Pages.RequestedPage = page;
  c_.Control.LeaveLocomotivePages();
}

}  // namespace zk
