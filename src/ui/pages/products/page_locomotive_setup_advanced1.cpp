/*
 * Shows and sets the selected locomotive's start speed, top speed, acceleration and deceleration,
 * each held in tenths and drawn as a bar with a one-decimal label. A touch opens a slider dialog
 * or the defaults question and leaves the page. When the page loads again, TakeDialogs writes an
 * accepted acceleration or deceleration to the locomotive, or else answers the defaults question
 * and reads all four values afresh. PagePoll redraws a reading only when it differs from what is
 * shown.
 */
#include "ui/pages/products/page_locomotive_setup_advanced1.h"

#include <cstdio>

#include "core/bytes.h"
#include "products/product_control.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
// PageDraw draws these as two ranges, kHelp to kTop and kAdvanced2 to kReturn, so their order
// matters.
enum : std::size_t {
  kFrame = 0,
  kHelp = 1,
  kBattery = 2,
  kSlot = 3,
  kStart = 4,
  kAcceleration = 5,
  kDeceleration = 6,
  kTop = 7,
  kAdvanced2 = 8,
  kBack = 9,
  kDefaults = 10,
  kReturn = 11,
};
enum : std::size_t { kTitle = 0, kStartText = 1, kTopText = 2, kAccelerationText = 3 };
enum : std::size_t { kDecelerationText = 4 };
enum : std::size_t { kStartBar = 0, kTopBar = 1, kAccelerationBar = 2, kDecelerationBar = 3 };
enum : std::size_t {
  kShownStart = 0,
  kShownTop = 1,
  kShownAcceleration = 2,
  kShownDeceleration = 3
};

// The slider tags double as ticket numbers; the defaults question takes 4, after them.
enum : std::uint8_t { kStartSlider = 0, kTopSlider, kAccelerationSlider, kDecelerationSlider };
constexpr DialogTicket kDefaultsQuestion{kPageLocomotiveSetupAdvanced1, 4};

// Values are in tenths: top 1000 is 100.0 % and momentum 25 is 2.5 Sec.
constexpr std::uint16_t kDefaultStart = 0, kDefaultTop = 1000, kDefaultMomentum = 25;
// Slider ranges in tenths: start 0 to 60.0 %, top 30.0 to 100.0 %, momentum 0.1 to 20.0 Sec.
constexpr int kStartMaximum = 600, kTopMinimum = 300, kTopMaximum = 1000;
constexpr int kMomentumMinimum = 1, kMomentumMaximum = 200;
}  // namespace

void PageLocomotiveSetupAdvanced1::PageLoad() {
  UseLayout("KE PageLocomotiveSetupAdvanced1");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  // Rebuilt on each load, binding each reading to its bar, label and unit.
  shown_ = {Shown{kStartBar, kStartText, " %"}, Shown{kTopBar, kTopText, " %"},
            Shown{kAccelerationBar, kAccelerationText, " Sec"},
            Shown{kDecelerationBar, kDecelerationText, " Sec"}};
  if (c_.Control.SelectedLocomotive == nullptr) return;
  TakeDialogs();
}

// Acceleration and deceleration reach the locomotive when their slider is
// left with done; start and top speed went to it while the knob turned.
// Coming back any other way, the page reads all four afresh.
void PageLocomotiveSetupAdvanced1::TakeDialogs() {
  ProductControl& control = c_.Control;
  LocomotiveConfiguration& configuration = control.LocomotiveConfiguration;
  bool sliderDone = false;
  // All four tickets are taken, so no result is left over for a later load.
  for (std::uint8_t tag : {kStartSlider, kTopSlider, kAccelerationSlider, kDecelerationSlider}) {
    const DialogResult result = c_.Dialogs.Take(DialogTicket{kId, tag});
    if (!result.Accepted()) continue;
    sliderDone = true;
    // Start and top results are only noted here, since those sliders sent their values as they
    // moved.
    const auto value = static_cast<std::uint16_t>(result.value);
    if (tag == kAccelerationSlider) {
      configuration.Acceleration = value;
      control.WriteConfigurationU16(kLocoConfigAcceleration, value);
    } else if (tag == kDecelerationSlider) {
      configuration.Deceleration = value;
      control.WriteConfigurationU16(kLocoConfigDeceleration, value);
    }
  }
  // On this path the defaults answer is not taken.
  if (sliderDone) return;
  const DialogResult question = c_.Dialogs.Take(kDefaultsQuestion);
  // Only the first button, Yes, sets defaults; the reads below follow its writes.
  if ((question.answer & kAnswerFirstChosen) != 0) SetDefaults();
  // With a speed table active, the table is read in place of start and top speed.
  if (control.SpeedTableActive()) {
    control.ReadConfigurationItem(kLocoConfigSpeedTable);
  } else {
    control.ReadConfigurationItem(kLocoConfigStartSpeed);
    control.ReadConfigurationItem(kLocoConfigTopSpeed);
  }
  control.ReadConfigurationItem(kLocoConfigAcceleration);
  control.ReadConfigurationItem(kLocoConfigDeceleration);
}

void PageLocomotiveSetupAdvanced1::SetDefaults() {
  ProductControl& control = c_.Control;
  LocomotiveConfiguration& configuration = control.LocomotiveConfiguration;
  if (control.SpeedTableActive()) {
    control.StraightenSpeedTable();
  } else {
    configuration.StartSpeed = kDefaultStart;
    configuration.TopSpeed = kDefaultTop;
    control.WriteConfigurationU16(kLocoConfigStartSpeed, kDefaultStart);
    control.WriteConfigurationU16(kLocoConfigTopSpeed, kDefaultTop);
  }
  configuration.Acceleration = kDefaultMomentum;
  configuration.Deceleration = kDefaultMomentum;
  control.WriteConfigurationU16(kLocoConfigAcceleration, kDefaultMomentum);
  control.WriteConfigurationU16(kLocoConfigDeceleration, kDefaultMomentum);
}

void PageLocomotiveSetupAdvanced1::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Loco. Setup Advanced 1");
  for (std::size_t i = kHelp; i <= kTop; ++i) ui.DrawWidget(b_[i]);
  // Bars start empty; PagePoll fills them through DrawValue.
  for (const Widget& bar : r_) ui.DrawBar(bar, 0);
  for (std::size_t i = kAdvanced2; i <= kReturn; ++i) ui.DrawWidget(b_[i]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
}

void PageLocomotiveSetupAdvanced1::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  const ProductControl& control = c_.Control;
  if (control.SelectedLocomotive == nullptr) return;
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
  const LocomotiveConfiguration& configuration = control.LocomotiveConfiguration;
  // Start and top come from the control's StartSpeed and TopSpeed, not from configuration fields.
  DrawValue(shown_[kShownStart], control.StartSpeed());
  DrawValue(shown_[kShownTop], control.TopSpeed());
  DrawValue(shown_[kShownAcceleration], configuration.Acceleration);
  DrawValue(shown_[kShownDeceleration], configuration.Deceleration);
}

void PageLocomotiveSetupAdvanced1::DrawValue(Shown& shown, int value) {
  if (value == shown.value) return;
  shown.value = value;
  c_.Ui.DrawBar(r_[shown.bar], static_cast<std::uint32_t>(value));
  std::array<char, 16> text{};
  // Tenths are split at the decimal point, e.g. 25 with " Sec" gives "2.5 Sec" and 1000 with " %"
  // gives "100.0 %".
  std::snprintf(text.data(), text.size(), "%d.%d%s", value / 10, value % 10, shown.unit);
  c_.Ui.DrawLabel(f_[shown.label], text.data());
}

void PageLocomotiveSetupAdvanced1::OpenSlider(std::uint8_t tag, const char* title, int value,
                                              int minimum, int maximum) {
  SliderRequest request;
  CopyText(request.title, title);
  const bool speed = tag == kStartSlider || tag == kTopSlider;
  CopyText(request.unit, speed ? "%" : "Sec.");
  request.value = value;
  request.minimum = minimum;
  request.maximum = maximum;
  request.format = 1;
  request.extraImages =
      speed ? std::array<std::int16_t, 2>{10, 6} : std::array<std::int16_t, 2>{6, 10};
  // Acceleration and deceleration are read back by TakeDialogs; start and top get slider kinds of
  // their own, through which their values go out while the slider moves.
  request.SliderKind = kSliderCallerReads;
  if (tag == kStartSlider) request.SliderKind = kSliderStartSpeed;
  if (tag == kTopSlider) request.SliderKind = kSliderTopSpeed;
  request.returnPage = kId;
  c_.Dialogs.Slide(DialogTicket{kId, tag}, request);
}

void PageLocomotiveSetupAdvanced1::PageTouch() {
  if (!IsPress()) return;
  ProductControl& control = c_.Control;
  if (control.SelectedLocomotive == nullptr) return;
  const LocomotiveConfiguration& configuration = control.LocomotiveConfiguration;
  // Both back buttons lead to the setup page.
  if (Pressed(b_[kReturn]) || Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageLocomotiveSetup;
  } else if (Pressed(b_[kAdvanced2])) {
    c_.Pages.RequestedPage = kPageLocomotiveSetupAdvanced2;
  } else if (Pressed(b_[kStart])) {
    OpenSlider(kStartSlider, "Start Speed", control.StartSpeed(), 0, kStartMaximum);
  } else if (Pressed(b_[kTop])) {
    OpenSlider(kTopSlider, "Top Speed", control.TopSpeed(), kTopMinimum, kTopMaximum);
  } else if (Pressed(b_[kAcceleration])) {
    OpenSlider(kAccelerationSlider, "Acceleration", configuration.Acceleration, kMomentumMinimum,
               kMomentumMaximum);
  } else if (Pressed(b_[kDeceleration])) {
    OpenSlider(kDecelerationSlider, "Deceleration", configuration.Deceleration, kMomentumMinimum,
               kMomentumMaximum);
  } else if (Pressed(b_[kDefaults])) {
    // The answer is taken by TakeDialogs when the page loads again.
    c_.Dialogs.Ask(kDefaultsQuestion, "Default all values?", "Yes", "No");
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageLocomotiveSetupAdvanced1", kId);
  }
}

}  // namespace zk
