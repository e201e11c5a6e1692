/*
 * Edits the sound options and chuff rate of the selected locomotive. WriteOptions and
 * WriteChuffRate change the shared LocomotiveConfiguration and send the value to the module in one
 * step; PageLoad asks the module for the current values, and PagePoll redraws whatever changed.
 * The defaults question and the chuff-rate slider return to this page, and PageLoad takes their
 * results.
 */
#include "ui/pages/products/page_loco_setup_advanced_sound.h"

#include <cstdio>

#include "core/bytes.h"
#include "products/product_catalogue.h"
#include "products/product_control.h"
#include "ui/dialogs.h"
#include "ui/pages/products/page_locomotive_button_setup.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kSlot = 1,
  kBattery = 2,
  kHelp = 3,
  kSoundOption = 4,
  kChuffRate = 5,
  kSpeedTable = 6,
  kButtonSetup = 7,
  kDefaults = 8,
  kBack = 9,
  kCompressor = 10,
  kThreeWay = 11,
  kThreeWaySetting = 12,
};
enum : std::size_t { kTitle = 0, kChuffRateText = 1, kCompressorText = 2 };
enum : std::size_t { kChuffRateBar = 0 };

constexpr std::uint16_t kWhite = 0xFFFF;
// Option bits of the locomotive: which ones the module acts on is its own.
constexpr std::uint8_t kSoundOptionBit = 0x02, kChuffRateInUse = 0x04, kAutoCompressor = 0x20,
                       kThreeWayChuff = 0x40;
constexpr std::uint16_t kSoundOptionOn = 7, kSoundOptionOff = 0;
constexpr std::uint16_t kCompressorOn = 42, kCompressorOff = 43;
constexpr std::uint16_t kThreeWayOn = 3, kThreeWayOff = 2;
// The three-way setting's picture for ChuffRate mod 4 = 0, 1, 2.
constexpr std::array<std::uint16_t, 3> kThreeWayStates{5, 6, 4};
constexpr std::int32_t kMinimumChuffRate = 50, kMaximumChuffRate = 150;

constexpr DialogTicket kDefaultsQuestion{kPageLocoSetupAdvancedSound, 0};
constexpr DialogTicket kChuffRateSlider{kPageLocoSetupAdvancedSound, 1};
}  // namespace

void PageLocoSetupAdvancedSound::PageLoad() {
  UseLayout("KE PageLocoSetupAdvancedSound");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  shownOptions_ = -1;
  shownChuffRate_ = -1;
  // The slider's result is taken and dropped; the rate reaches the configuration through
  // ApplySliderValue.
  c_.Dialogs.Take(kChuffRateSlider);
  // "Yes" clears the sound option and three-way bits, sets auto compressor, keeps the other bits
  // and writes the default chuff rate.
  if (c_.Dialogs.Take(kDefaultsQuestion).answer & kAnswerFirstChosen) {
    const std::uint8_t options = c_.Control.LocomotiveConfiguration.Options;
    WriteOptions(static_cast<std::uint8_t>((options & ~(kSoundOptionBit | kThreeWayChuff)) |
                                           kAutoCompressor));
    WriteChuffRate(kDefaultChuffRate);
  }
  // The three items are read on every load, after any defaults were written; the poll redraws what
  // arrives.
  for (std::uint8_t item : {kLocoConfigOptions, kLocoConfigItem15, kLocoConfigChuffRate}) {
    c_.Control.ReadConfigurationItem(item);
  }
}

void PageLocoSetupAdvancedSound::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Loco. Advanced Sound");
  for (std::size_t i :
       {kSlot, kBattery, kHelp, kSpeedTable, kButtonSetup, kDefaults, kBack, kCompressor}) {
    ui.DrawWidget(b_[i]);
  }
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  // Forgetting the shown values makes the next poll draw options and rate on the fresh screen.
  shownOptions_ = -1;
  shownChuffRate_ = -1;
}

void PageLocoSetupAdvancedSound::DrawChuffRate() {
  const std::uint8_t rate = c_.Control.LocomotiveConfiguration.ChuffRate;
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%u%%", static_cast<unsigned>(rate));
  c_.Ui.DrawLabel(f_[kChuffRateText], text.data());
  // A rate below the slider's minimum shows a full bar.
  c_.Ui.DrawBar(r_[kChuffRateBar], static_cast<std::uint32_t>(rate - kMinimumChuffRate));
}

// With the chuff rate in use its controls take the place of the sound
// option; the three-way setting replaces the slider button on G-series
// modules that have it on.
void PageLocoSetupAdvancedSound::DrawOptions(std::uint8_t options) {
  Widgets& ui = c_.Ui;
  if ((options & kChuffRateInUse) != 0) {
    ui.FillWidget(b_[kSoundOption], kWhite);
    ui.DrawWidget(b_[kChuffRate]);
    DrawChuffRate();
    if ((options & kThreeWayChuff) != 0) {
      b_[kThreeWay].ImageNumber = kThreeWayOn;
      // With three-way on the slider button is blanked right after being drawn, and the setting's
      // picture comes from the poll.
      ui.FillWidget(b_[kChuffRate], kWhite);
    } else {
      b_[kThreeWay].ImageNumber = kThreeWayOff;
      ui.FillWidget(b_[kThreeWaySetting], kWhite);
    }
    ui.DrawWidget(b_[kThreeWay]);
  } else {
    b_[kSoundOption].ImageNumber =
        (options & kSoundOptionBit) != 0 ? kSoundOptionOn : kSoundOptionOff;
    ui.DrawWidget(b_[kSoundOption]);
    for (std::size_t i : {kChuffRate, kThreeWay, kThreeWaySetting}) ui.FillWidget(b_[i], kWhite);
  }
  b_[kCompressor].ImageNumber = (options & kAutoCompressor) != 0 ? kCompressorOn : kCompressorOff;
  ui.DrawWidget(b_[kCompressor]);
  ui.DrawLabel(f_[kCompressorText], "Auto Compressor Sounds");
}

void PageLocoSetupAdvancedSound::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
  const LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  const std::uint8_t options = configuration.Options;
  // The byte never equals -1, so the first poll after a draw always draws the options.
  if (options != shownOptions_) {
    shownOptions_ = options;
    DrawOptions(options);
  }
  if (configuration.ChuffRate == shownChuffRate_) return;
  shownChuffRate_ = configuration.ChuffRate;
  // Without three-way the text and bar are drawn only while the chuff rate is in use.
  if ((options & kThreeWayChuff) == 0) {
    if ((options & kChuffRateInUse) != 0) DrawChuffRate();
    return;
  }
  // The fourth value shows the picture it had.
  if (const unsigned setting = configuration.ChuffRate % 4; setting < kThreeWayStates.size()) {
    b_[kThreeWaySetting].ImageNumber = kThreeWayStates[setting];
  }
  c_.Ui.DrawWidget(b_[kThreeWaySetting]);
}

void PageLocoSetupAdvancedSound::WriteOptions(std::uint8_t options) {
  c_.Control.LocomotiveConfiguration.Options = options;
  const std::array<std::uint8_t, 1> value{options};
  c_.Control.WriteConfigurationValue(kLocoConfigOptions, value);
}

void PageLocoSetupAdvancedSound::WriteChuffRate(std::uint8_t rate) {
  c_.Control.LocomotiveConfiguration.ChuffRate = rate;
  const std::array<std::uint8_t, 1> value{rate};
  c_.Control.WriteConfigurationValue(kLocoConfigChuffRate, value);
}

void PageLocoSetupAdvancedSound::ApplySliderValue(std::uint8_t /*kind*/, std::int32_t value) {
  // The value is narrowed to a byte; the slider's 50 to 150 fits.
  WriteChuffRate(static_cast<std::uint8_t>(value));
}

void PageLocoSetupAdvancedSound::OpenChuffRateSlider() {
  SliderRequest request;
  CopyText(request.title, "Chuff Rate");
  CopyText(request.unit, "%");
  request.value = c_.Control.LocomotiveConfiguration.ChuffRate;
  request.minimum = kMinimumChuffRate;
  request.maximum = kMaximumChuffRate;
  request.scale = 100;
  request.extraImages = {10, 6};
  request.SliderKind = kSliderChuffRate;
  request.returnPage = kId;
  // Registers this page so the slider's value goes to ApplySliderValue under kSliderChuffRate.
  c_.Dialogs.SetSliderTarget(kSliderChuffRate, *this);
  c_.Dialogs.Slide(kChuffRateSlider, request);
}

void PageLocoSetupAdvancedSound::PageTouch() {
  // Without a selected locomotive no button answers.
  if (!IsPress() || c_.Control.SelectedLocomotive == nullptr) return;
  const std::uint8_t options = c_.Control.LocomotiveConfiguration.Options;
  const std::uint8_t rate = c_.Control.LocomotiveConfiguration.ChuffRate;
  const bool chuffRateInUse = (options & kChuffRateInUse) != 0;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageLocomotiveSetup;
  } else if (Pressed(b_[kSpeedTable])) {
    c_.Pages.RequestedPage = kPageLocoSetupSpeedTable;
  } else if (Pressed(b_[kButtonSetup])) {
    PageLocomotiveButtonSetup::Open(c_);
  } else if (Pressed(b_[kSoundOption])) {
    // Blank while the chuff rate is in use, and then not a button.
    if (!chuffRateInUse) WriteOptions(options ^ kSoundOptionBit);
  } else if (Pressed(b_[kThreeWay])) {
    // Three-way answers only with the chuff rate in use on a G-series model, and each toggle
    // writes the default rate.
    if (!chuffRateInUse ||
        !ModelIsGSeries(c_.Products, c_.Control.SelectedLocomotive->SlotAddress)) {
      return;
    }
    // Turned on, the setting's picture is drawn by the next poll.
    if ((options & kThreeWayChuff) == 0) shownChuffRate_ = 0;
    WriteOptions(options ^ kThreeWayChuff);
    WriteChuffRate(kDefaultChuffRate);
  } else if (Pressed(b_[kThreeWaySetting])) {
    if (!chuffRateInUse || (options & kThreeWayChuff) == 0) return;
    const unsigned setting = rate % 4;
    // A press moves rate mod 4 = 0 to default + 1, 1 to default + 2, and anything else to the
    // default.
    WriteChuffRate(static_cast<std::uint8_t>(setting == 0   ? kDefaultChuffRate + 1
                                             : setting == 1 ? kDefaultChuffRate + 2
                                                            : kDefaultChuffRate));
  } else if (Pressed(b_[kChuffRate])) {
    OpenChuffRateSlider();
  } else if (Pressed(b_[kCompressor])) {
    WriteOptions(options ^ kAutoCompressor);
  } else if (Pressed(b_[kDefaults])) {
    // PageLoad reads the answer when the question returns to this page.
    c_.Dialogs.Ask(kDefaultsQuestion, "Default all values?", "Yes", "No");
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageLocoSetupAdvancedSound", kId);
  }
}

}  // namespace zk
