/*
 * Shows and edits the selected locomotive's motor settings held in the control's
 * LocomotiveConfiguration. PageLoad applies any dialog result that came back and asks the
 * locomotive to read the four items again; PagePoll redraws each value only when it differs from
 * the shown copy; PageTouch flips a setting and writes it at once, or opens a question or slider.
 * Dialogs are answered across reloads: a ticket is handed out with Ask or Slide, and its result is
 * taken back with Take on the next load. The auto-set answer is stored on load and acted on by the
 * next poll, so the page change happens from the poll.
 */
#include "ui/pages/products/page_locomotive_setup_advanced2.h"

#include <cstdio>

#include "core/bytes.h"
#include "products/product_catalogue.h"
#include "products/product_control.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
// Index b_ as filled by LoadButtons; kBack at 12 is the last of its thirteen entries.
enum : std::size_t {
  kFrame = 0,
  kSlot = 1,
  kBattery = 2,
  kHelp = 3,
  kCurrent = 4,
  kOption3 = 5,
  kOption9 = 6,
  kOption08 = 7,
  kOption10 = 8,
  kButtons = 9,
  kAdvanced1 = 10,
  kDefaults = 11,
  kBack = 12,
};
// Index f_; kCurrentBar is the only bar in r_.
enum : std::size_t { kTitle = 0, kCurrentText = 1 };
constexpr std::size_t kCurrentBar = 0;

// The two bits of configuration.Options that have buttons; both the toggle and SetDefaults leave
// every other bit as it is.
constexpr std::uint8_t kOptionBit08 = 0x08, kOptionBit10 = 0x10;
// Image numbers for each button's on and off state, picked in PagePoll.
constexpr std::uint16_t kOption3On = 5, kOption3Off = 4, kOption9On = 6, kOption9Off = 7;
constexpr std::uint16_t kBit08On = 3, kBit08Off = 2, kBit10On = 1, kBit10Off = 0;
// Motor current written by SetDefaults, in the mA unit the slider shows.
constexpr std::uint16_t kDefaultCurrent = 200;
// The G series drives smaller motors.
constexpr std::int32_t kGMinimum = 100, kGMaximum = 800, kMinimum = 500, kMaximum = 4500;

// The three tickets tell this page's dialogs apart when TakeDialogs takes their results back.
constexpr DialogTicket kCurrentSlider{kPageLocomotiveSetupAdvanced2, 0};
constexpr DialogTicket kDefaultsQuestion{kPageLocomotiveSetupAdvanced2, 1};
constexpr DialogTicket kAutoQuestion{kPageLocomotiveSetupAdvanced2, 2};
}  // namespace

// False when no locomotive is selected, so the wider non-G range is used then.
bool PageLocomotiveSetupAdvanced2::GSeries() const {
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  return selected != nullptr && ModelIsGSeries(c_.Products, selected->SlotAddress);
}

void PageLocomotiveSetupAdvanced2::PageLoad() {
  UseLayout("KE PageLocomotiveSetupAdvanced2");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  // No configuration value equals -1, so the first poll after a load draws every value.
  shownCurrent_ = -1;
  shownOption3_ = -1;
  shownOption9_ = -1;
  shownOptions_ = -1;
  // With no locomotive selected nothing is configured, and pending dialog results are not taken.
  if (c_.Control.SelectedLocomotive == nullptr) return;
  TakeDialogs();
}

// Runs on each load, because a dialog returns to this page by reloading it. An accepted slider
// value is stored, written and ends the method, so nothing else is taken or read that time.
// Otherwise the auto-set answer is kept for PagePoll, a first-choice answer to the defaults
// question writes the defaults, and all four items are read again.
void PageLocomotiveSetupAdvanced2::TakeDialogs() {
  ProductControl& control = c_.Control;
  LocomotiveConfiguration& configuration = control.LocomotiveConfiguration;
  if (const DialogResult current = c_.Dialogs.Take(kCurrentSlider); current.Accepted()) {
    configuration.MotorCurrent = static_cast<std::uint16_t>(current.value);
    control.WriteConfigurationU16(kLocoConfigMotorCurrent, configuration.MotorCurrent);
    return;
  }
  // Any outcome other than None counts as answered, a refusal included; AnswerAutoQuestion sorts
  // out which choice was made.
  if (const DialogResult question = c_.Dialogs.Take(kAutoQuestion);
      question.outcome != DialogOutcome::None) {
    autoAnswered_ = true;
    autoAnswer_ = question.answer;
  }
  // Only a result with the first-choice bit, the "Yes" button, resets the values.
  const DialogResult defaults = c_.Dialogs.Take(kDefaultsQuestion);
  if ((defaults.answer & kAnswerFirstChosen) != 0) SetDefaults();
  // The reads are only requested here; PagePoll draws whatever then differs from the shown copy.
  for (std::uint8_t item :
       {kLocoConfigMotorCurrent, kLocoConfigOption3, kLocoConfigOption9, kLocoConfigOptions}) {
    control.ReadConfigurationItem(item);
  }
}

void PageLocomotiveSetupAdvanced2::SetDefaults() {
  ProductControl& control = c_.Control;
  LocomotiveConfiguration& configuration = control.LocomotiveConfiguration;
  configuration.MotorCurrent = kDefaultCurrent;
  control.WriteConfigurationU16(kLocoConfigMotorCurrent, kDefaultCurrent);
  control.WriteConfigurationU8(kLocoConfigOption3, 1);
  control.WriteConfigurationU8(kLocoConfigOption9, 0);
  // Example: Options 0x1F becomes 0x07, with only kOptionBit08 and kOptionBit10 cleared.
  configuration.Options &= static_cast<std::uint8_t>(~(kOptionBit08 | kOptionBit10));
  control.WriteConfigurationU8(kLocoConfigOptions, configuration.Options);
}

void PageLocomotiveSetupAdvanced2::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  for (std::size_t i = kFrame; i <= kHelp; ++i) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kTitle], "Loco. Setup Advanced 2");
  for (std::size_t i : {kCurrent, kButtons, kAdvanced1, kDefaults, kBack}) ui.DrawWidget(b_[i]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  if (c_.Control.SelectedLocomotive != nullptr) {
    // Gives the bar the same top as the slider: 800 for a G series model, 4500 otherwise.
    r_[kCurrentBar].maximum = static_cast<std::uint16_t>(GSeries() ? kGMaximum : kMaximum);
  }
}

// "No" to "Use auto set?" sets the current by hand; "Yes" has the
// locomotive measure it, which a linked locomotive cannot do.
void PageLocomotiveSetupAdvanced2::AnswerAutoQuestion() {
  // Cleared first so the stored answer is acted on once.
  autoAnswered_ = false;
  // An answer with the third-choice bit opens the slider instead of measuring.
  if ((autoAnswer_ & kAnswerThirdChosen) != 0) return OpenCurrentSlider();
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  // PagePoll calls this only after checking that a locomotive is selected. A linked locomotive
  // gets a message that returns here, and no measuring starts.
  if (c_.Control.LinkSize(*selected) != 0) {
    c_.Dialogs.Message("Unlink locomotives first?", kId);
    return;
  }
  // The measuring runs on its own page.
  c_.Pages.RequestedPage = kPageLocoSetupAutoMotorCurrent;
}

void PageLocomotiveSetupAdvanced2::OpenCurrentSlider() {
  const bool g = GSeries();
  SliderRequest request;
  CopyText(request.title, "Motor Full Load Current");
  CopyText(request.unit, "mA");
  // The slider starts at the stored current, and TakeDialogs writes an accepted value. Example:
  // for a G series model the range is 100 to 800.
  request.value = c_.Control.LocomotiveConfiguration.MotorCurrent;
  request.minimum = g ? kGMinimum : kMinimum;
  request.maximum = g ? kGMaximum : kMaximum;
  request.extraImages = {5, 4};
  request.returnPage = kId;
  c_.Dialogs.Slide(kCurrentSlider, request);
}

// The battery is redrawn even with nothing selected. A pending auto-set answer is handled before
// any value is drawn and ends this poll.
void PageLocomotiveSetupAdvanced2::PagePoll() {
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  if (c_.Control.SelectedLocomotive == nullptr) return;
  if (autoAnswered_) return AnswerAutoQuestion();
  ui.DrawSlotIndicator(false, b_[kSlot]);
  const LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  // Example: 200 shown and the locomotive reports 350; the bar and "350 mA" are drawn once, then
  // nothing until the value changes again.
  if (configuration.MotorCurrent != shownCurrent_) {
    shownCurrent_ = configuration.MotorCurrent;
    ui.DrawBar(r_[kCurrentBar], configuration.MotorCurrent);
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%d mA", shownCurrent_);
    ui.DrawLabel(f_[kCurrentText], text.data());
  }
  if (configuration.Option3 != shownOption3_) {
    shownOption3_ = configuration.Option3;
    b_[kOption3].ImageNumber = shownOption3_ != 0 ? kOption3On : kOption3Off;
    ui.DrawWidget(b_[kOption3]);
  }
  if (configuration.Option9 != shownOption9_) {
    shownOption9_ = configuration.Option9;
    b_[kOption9].ImageNumber = shownOption9_ != 0 ? kOption9On : kOption9Off;
    ui.DrawWidget(b_[kOption9]);
  }
  // One compare covers both bit buttons, so a change to any bit of Options redraws both.
  if (configuration.Options != shownOptions_) {
    shownOptions_ = configuration.Options;
    b_[kOption08].ImageNumber = (shownOptions_ & kOptionBit08) != 0 ? kBit08On : kBit08Off;
    b_[kOption10].ImageNumber = (shownOptions_ & kOptionBit10) != 0 ? kBit10On : kBit10Off;
    ui.DrawWidget(b_[kOption08]);
    ui.DrawWidget(b_[kOption10]);
  }
}

// The else-if chain lets a press act on one button only. Settings flip locally and are written at
// once, and PagePoll then redraws the changed button.
void PageLocomotiveSetupAdvanced2::PageTouch() {
  if (!IsPress()) return;
  ProductControl& control = c_.Control;
  if (control.SelectedLocomotive == nullptr) return;
  LocomotiveConfiguration& configuration = control.LocomotiveConfiguration;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageLocomotiveSetup;
    // Only Back tells the control that the locomotive pages are left; the other two links move
    // between setup pages.
    control.LeaveLocomotivePages();
  } else if (Pressed(b_[kButtons])) {
    c_.Pages.RequestedPage = kPageLocomotiveButtonSetup;
  } else if (Pressed(b_[kAdvanced1])) {
    c_.Pages.RequestedPage = kPageLocomotiveSetupAdvanced1;
  } else if (Pressed(b_[kCurrent])) {
    // The answer comes back through TakeDialogs on the next load and is acted on by
    // AnswerAutoQuestion on the poll after.
    c_.Dialogs.Ask(kAutoQuestion, "Use auto set?", "Yes", "No");
  } else if (Pressed(b_[kOption3])) {
    configuration.Option3 = configuration.Option3 != 0 ? 0 : 1;
    control.WriteConfigurationU8(kLocoConfigOption3, configuration.Option3);
  } else if (Pressed(b_[kOption9])) {
    configuration.Option9 = configuration.Option9 != 0 ? 0 : 1;
    control.WriteConfigurationU8(kLocoConfigOption9, configuration.Option9);
  } else if (Pressed(b_[kOption08]) || Pressed(b_[kOption10])) {
    configuration.Options ^= Pressed(b_[kOption08]) ? kOptionBit08 : kOptionBit10;
    control.WriteConfigurationU8(kLocoConfigOptions, configuration.Options);
  } else if (Pressed(b_[kDefaults])) {
    // A "Yes" here leads to SetDefaults when TakeDialogs takes the result.
    c_.Dialogs.Ask(kDefaultsQuestion, "Default all values?", "Yes", "No");
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageLocomotiveSetupAdvanced2", kId);
  }
}

}  // namespace zk
