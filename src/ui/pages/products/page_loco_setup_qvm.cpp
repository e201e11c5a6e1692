/*
 * Edits which function button each of the QVM module's two inputs switches and for how many
 * seconds, plus the QVM on bit. The four QvmInputs bytes hold a button number and an on-time for
 * each input, and input_ picks which pair the group shows. Touches change LocomotiveConfiguration
 * and write it out. The poll compares that data with shownQvmOptions_ and shownInputs_ and redraws
 * the switch or the input group when they differ. A typed on-time is written by PageLoad when the
 * page loads again.
 */
#include "ui/pages/products/page_loco_setup_qvm.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "products/product_catalogue.h"
#include "products/product_control.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kBattery = 1,
  kHelp = 2,
  kBack = 3,
  kDcc = 4,
  kSetup = 5,
  kQvmSwitch = 6,
  kOnTime = 7,
  kDivider = 8,
  kButtonPicture = 9,
  kInput1 = 10,
  kInput2 = 11,
  kGrid = 12,
  kNextButton = 13,
  kPreviousButton = 14,
  kSlot = 15,
};
enum : std::size_t {
  kTitle = 0,
  kOnTimeCaption = 1,
  kOnTimeUnit = 2,
  kSelectCaption = 3,
  kSelectCaption2 = 4,
  kOnTimeText = 5,
  kButtonPage = 6,
  kButtonName = 7,
};

constexpr std::uint16_t kQvmOnImage = 5, kQvmOffImage = 6;
// Input 1's and input 2's pictures with input 1 edited, then with input 2.
constexpr std::uint16_t kInput1Chosen = 2, kInput2Other = 3;
constexpr std::uint16_t kInput1Other = 1, kInput2Chosen = 4;
// The grid shows four buttons a row, two rows a page of eight.
constexpr int kGridX = 159, kGridY = 120, kCellWidth = 30, kRowHeight = 20, kPerRow = 4,
              kPerPage = 8;

constexpr DialogTicket kOnTimeEntry{kPageLocoSetupQvm, 0};
}  // namespace

void PageLocoSetupQvm::PageLoad() {
  UseLayout("KE PageLocoSetupQvm");
  LoadButtons(b_);
  LoadFields(f_);
  shownQvmOptions_ = -1;
  shownInputs_[0] = -1;
  // The options are read back on every load, but the inputs only when no typed time is pending.
  c_.Control.ReadConfigurationItem(kLocoConfigQvmOptions);
  // A time typed is written by the poll; reading first would undo it.
  if (const DialogResult typed = c_.Dialogs.Take(kOnTimeEntry); typed.Accepted()) {
    // The typed time goes into the edited input's on-time byte, which is byte 1 for input 1 and
    // byte 3 for input 2. The return then skips the read of the inputs.
    c_.Control.LocomotiveConfiguration.QvmInputs[OnTimeByte()] =
        static_cast<std::uint8_t>(typed.value);
    WriteInputs();
    return;
  }
  c_.Control.ReadConfigurationItem(kLocoConfigQvmInputs);
}

void PageLocoSetupQvm::PageDraw() {
  DrawPage();
  // A value of -1 forces the next poll to redraw the switch and, while QVM is on, the group.
  shownQvmOptions_ = -1;
}

// The fixed parts only: the input group follows while QVM is on.
void PageLocoSetupQvm::DrawPage() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Loco Setup QVM");
  for (std::size_t i : {kBattery, kHelp, kBack, kDcc, kSetup, kQvmSwitch, kSlot}) {
    ui.DrawWidget(b_[i]);
  }
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  // Resetting one entry is enough: the poll then sees a difference and redraws the whole group
  // that the clear has wiped.
  shownInputs_[0] = -1;
}

void PageLocoSetupQvm::DrawGroup() {
  Widgets& ui = c_.Ui;
  const std::array<std::uint8_t, 4>& inputs = c_.Control.LocomotiveConfiguration.QvmInputs;
  ui.DrawLabel(f_[kOnTimeCaption], "Button On Time");
  ui.DrawLabel(f_[kOnTimeUnit], "In Seconds");
  ui.DrawLabel(f_[kSelectCaption], "QVM Select Buttons");
  ui.DrawLabel(f_[kSelectCaption2], "that Inputs Activate");
  ui.DrawWidget(b_[kOnTime]);
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%u", static_cast<unsigned>(inputs[OnTimeByte()]));
  ui.DrawLabel(f_[kOnTimeText], text.data());
  ui.DrawWidget(b_[kDivider]);
  b_[kInput1].ImageNumber = input_ == 1 ? kInput1Chosen : kInput1Other;
  b_[kInput2].ImageNumber = input_ == 1 ? kInput2Other : kInput2Chosen;
  ui.DrawWidget(b_[kInput1]);
  ui.DrawWidget(b_[kInput2]);
  ui.DrawWidget(b_[kGrid]);
  // The 16 buttons fill two pages of eight. Button 13 is place 5 on page 2, so the mark goes to x
  // 159 + 30 = 189 and y 120 + 20 = 140.
  const int place = button_ % kPerPage;
  ui.DrawLabel(f_[kButtonPage], button_ >= kPerPage ? "Page 2" : "Page 1");
  mark_.x = static_cast<std::int16_t>(kGridX + kCellWidth * (place % kPerRow));
  mark_.y = static_cast<std::int16_t>(kGridY + kRowHeight * (place / kPerRow));
  ui.DrawWidget(mark_);
  ui.DrawWidget(b_[kNextButton]);
  ui.DrawWidget(b_[kPreviousButton]);
  const ButtonDefinition& definition = c_.Control.ButtonDefinitions[button_];
  b_[kButtonPicture].ImageNumber = definition.ButtonIcon;
  ui.DrawWidget(b_[kButtonPicture]);
  ui.DrawLabel(f_[kButtonName], definition.ButtonName.data());
}

void PageLocoSetupQvm::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
  const LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  const std::uint8_t options = configuration.QvmOptions;
  bool drawGroup = false;
  if (options != shownQvmOptions_) {
    shownQvmOptions_ = options;
    if ((options & kQvmOn) != 0) {
      b_[kQvmSwitch].ImageNumber = kQvmOnImage;
      drawGroup = true;
    } else {
      // Turning QVM off clears the screen, which removes the group. The switch image is set
      // afterwards, so the switch is redrawn with the off picture.
      DrawPage();
      b_[kQvmSwitch].ImageNumber = kQvmOffImage;
    }
    c_.Ui.DrawWidget(b_[kQvmSwitch]);
  }
  if ((options & kQvmOn) != 0) {
    // Any changed input byte redraws the group, whether it came from a read reply or a local edit.
    for (std::size_t i = 0; i < shownInputs_.size(); ++i) {
      if (configuration.QvmInputs[i] == shownInputs_[i]) continue;
      shownInputs_[i] = configuration.QvmInputs[i];
      drawGroup = true;
    }
    // The shown button is reloaded only when the group is redrawn, and a stored value above 15
    // shows as 15.
    if (drawGroup) button_ = std::min(configuration.QvmInputs[ButtonByte()], kMaximumButton);
  }
  if (drawGroup) DrawGroup();
}

void PageLocoSetupQvm::WriteInputs() {
  // All four input bytes are written together on each change.
  c_.Control.WriteConfigurationValue(kLocoConfigQvmInputs,
                                     c_.Control.LocomotiveConfiguration.QvmInputs);
}

void PageLocoSetupQvm::ChooseInput(int input) {
  input_ = input;
  button_ = std::min(c_.Control.LocomotiveConfiguration.QvmInputs[ButtonByte()], kMaximumButton);
  DrawGroup();
}

// Back and Setup both leave this way, which also calls StopStoreStatus and LeaveLocomotivePages.
void PageLocoSetupQvm::Leave() {
  c_.Pages.RequestedPage = kPageLocomotiveSetup;
  c_.Control.StopStoreStatus();
  c_.Control.LeaveLocomotivePages();
}

void PageLocoSetupQvm::PageTouch() {
  // Touches are ignored while an operation is busy or while no locomotive is selected.
  if (!IsPress() || c_.OperationBusy != 0) return;
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  if (selected == nullptr) return;
  LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  const bool on = (configuration.QvmOptions & kQvmOn) != 0;
  std::uint8_t& button = configuration.QvmInputs[ButtonByte()];
  if (Pressed(b_[kBack]) || Pressed(b_[kSetup])) {
    Leave();
  } else if (Pressed(b_[kDcc])) {
    c_.Pages.RequestedPage = kPageLocoSetupDccAnalog;
  } else if (Pressed(b_[kQvmSwitch])) {
    // The switch does nothing on models without QVM.
    if (!ModelHasQvm(c_.Products, selected->SlotAddress)) return;
    configuration.QvmOptions ^= kQvmOn;
    const std::array<std::uint8_t, 1> value{configuration.QvmOptions};
    c_.Control.WriteConfigurationValue(kLocoConfigQvmOptions, value);
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageLocoSetupQvm", kId);
  } else if (!on) {
    return;
  } else if (Pressed(b_[kInput1])) {
    ChooseInput(1);
  } else if (Pressed(b_[kInput2])) {
    ChooseInput(2);
  } else if (Pressed(b_[kOnTime])) {
    NumericRequest request;
    CopyText(request.texts[0], "QVM Button Time");
    std::snprintf(request.texts[1].data(), request.texts[1].size(), "%d", kMaximumOnTime);
    std::snprintf(request.texts[2].data(), request.texts[2].size(), "%d", kMinimumOnTime);
    request.minimum = kMinimumOnTime;
    request.maximum = kMaximumOnTime;
    c_.Dialogs.EditNumber(kOnTimeEntry, request);
  } else if (Pressed(b_[kNextButton])) {
    // The button choice stops at 0 and at kMaximumButton instead of wrapping. The configuration
    // byte changes at once, so the poll sees the change and redraws the group.
    if (button_ >= kMaximumButton) return;
    button = button_ = static_cast<std::uint8_t>(button_ + 1);
    WriteInputs();
  } else if (Pressed(b_[kPreviousButton])) {
    if (button_ == 0) return;
    button = button_ = static_cast<std::uint8_t>(button_ - 1);
    WriteInputs();
  }
}

}  // namespace zk
