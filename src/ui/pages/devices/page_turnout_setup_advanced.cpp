/*
 * Edits the turnout module's timing and its two option bits. PageLoad decides whether option 0 is
 * offered (not for a listed "WY-1" model), then either writes a value just accepted from a slider
 * or reads the three items afresh. PagePoll redraws options and times whenever the module's state
 * differs from the shown copies. Option touches toggle a bit and write it at once, and the
 * defaults button rewrites all three items. The time buttons open a slider whose result comes back
 * through the next PageLoad.
 */
#include "ui/pages/devices/page_turnout_setup_advanced.h"

#include "core/bytes.h"
#include "devices/device_records.h"
#include "products/product_list.h"
#include "ui/dialogs.h"
#include "ui/pages/devices/device_page.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kLink = 1,
  kBattery = 2,
  kHelp = 3,
  kBack = 4,
  kDefaults = 5,
  kOption0 = 6,
  kActivation = 7,
  kOption1 = 8,
  kPowerUp = 9,
};
enum : std::size_t { kTitle = 0, kActivationText = 1, kPowerUpText = 2 };
enum : std::size_t { kActivationBar = 0, kPowerUpBar = 1 };

constexpr std::uint16_t kWhite = 0xFFFF;
// Image numbers for each option button's on and off look.
constexpr std::uint16_t kOption0On = 2, kOption0Off = 1;
constexpr std::uint16_t kOption1On = 5, kOption1Off = 4;
// Bit mask of the second option in Options.
constexpr std::uint16_t kOptionSecond = 0x0002;
// A turnout motor (type 0) moves in 1 to 8 s; the others in 0.1 to 0.6 s.
constexpr std::uint16_t kMotorDefault = 2000, kPulseDefault = 100;
constexpr std::int32_t kMotorMinimum = 1000, kMotorMaximum = 8000;
constexpr std::int32_t kPulseMinimum = 100, kPulseMaximum = 600;
constexpr std::int32_t kPowerUpMinimum = 500, kPowerUpMaximum = 5000;
// A bar's value is the time divided by its scale: the motor maximum of 8000 ms gives 100, and the
// pulse maximum of 600 ms also gives 100. The power-up bar takes the raw milliseconds.
constexpr std::uint16_t kMotorBarScale = 80, kPulseBarScale = 6;

// Tickets tag the two sliders, so PageLoad takes back each result by its own ticket.
constexpr DialogTicket kActivationSlider{kPageTurnoutSetupAdvanced, 0};
constexpr DialogTicket kPowerUpSlider{kPageTurnoutSetupAdvanced, 1};
}  // namespace

// The low four bits of the address pick one of 16 steps up from 500 ms. Address 0 gives 500,
// address 5 gives 500 + 22500/16 = 1906, and address 15 gives 500 + 67500/16 = 4718. Every value
// stays within the slider's 500 to 5000 range.
std::uint16_t PageTurnoutSetupAdvanced::DefaultPowerUpTime(std::uint32_t address) {
  return static_cast<std::uint16_t>(500 + ((address & 0xF) * 4500) / 16);
}

void PageTurnoutSetupAdvanced::PageLoad() {
  UseLayout("KE PageTurnoutSetupAdvanced");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  shownOptions_ = -1;
  shownActivation_ = -1;
  shownPowerUp_ = -1;
  shownResponding_ = -1;
  AccessoryControl& accessory = c_.Devices.Accessory;
  AccessoryState& s = accessory.State;
  ProductRecord record;
  // Worked out on every load, so the option 0 button follows the current module.
  withoutOption0_ = c_.Products.ProductListFind(s.Address, record) && record.ModelText() == "WY-1";

  // Both results are taken each time. Only the first accepted one is written.
  const DialogResult activation = c_.Dialogs.Take(kActivationSlider);
  const DialogResult powerUp = c_.Dialogs.Take(kPowerUpSlider);
  if (activation.Accepted()) {
    s.ActivationTime = static_cast<std::uint16_t>(activation.value);
    accessory.WriteConfiguration(kAccessoryItemActivationTime);
  } else if (powerUp.Accepted()) {
    s.PowerUpTime = static_cast<std::uint16_t>(powerUp.value);
    accessory.WriteConfiguration(kAccessoryItemPowerUpTime);
  } else {
    for (AccessoryItem item :
         {kAccessoryItemOptions, kAccessoryItemActivationTime, kAccessoryItemPowerUpTime}) {
      accessory.ReadConfiguration(item);
    }
    // With no accepted value, the items are only read and no status request is registered.
    return;
  }
  // A write registers the status request again, since OpenSlider removed it.
  accessory.RegisterStatusRequest();
}

void PageTurnoutSetupAdvanced::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Turnout Setup Adv.");
  for (std::size_t i : {kLink, kBattery, kHelp, kBack, kDefaults, kActivation, kPowerUp}) {
    ui.DrawWidget(b_[i]);
  }
  // The bars start at zero, then each Draw call draws its real value and records it as shown.
  ui.DrawBar(r_[kActivationBar], 0);
  ui.DrawBar(r_[kPowerUpBar], 0);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  DrawOptions();
  DrawActivationTime();
  DrawPowerUpTime();
}

void PageTurnoutSetupAdvanced::DrawOptions() {
  const std::uint16_t options = c_.Devices.Accessory.State.Options;
  shownOptions_ = options;
  b_[kOption0].ImageNumber =
      (options & kAccessoryOptionKeepPosition) != 0 ? kOption0On : kOption0Off;
  b_[kOption1].ImageNumber = (options & kOptionSecond) != 0 ? kOption1On : kOption1Off;
  // For a module without option 0, its button is blanked white instead of drawn. Its image number
  // is still set from the bit.
  if (withoutOption0_) {
    c_.Ui.FillWidget(b_[kOption0], kWhite);
  } else {
    c_.Ui.DrawWidget(b_[kOption0]);
  }
  c_.Ui.DrawWidget(b_[kOption1]);
}

void PageTurnoutSetupAdvanced::DrawActivationTime() {
  const AccessoryState& s = c_.Devices.Accessory.State;
  shownActivation_ = s.ActivationTime;
  std::array<char, 16> text{};
  TurnoutTimeText(s.ActivationTime, text);
  c_.Ui.DrawLabel(f_[kActivationText], text.data());
  // The scale follows the turnout type: type 0 divides by 80, any other type by 6.
  const std::uint16_t scale = s.TurnoutType == 0 ? kMotorBarScale : kPulseBarScale;
  c_.Ui.DrawBar(r_[kActivationBar], s.ActivationTime / scale);
}

void PageTurnoutSetupAdvanced::DrawPowerUpTime() {
  const std::uint16_t time = c_.Devices.Accessory.State.PowerUpTime;
  shownPowerUp_ = time;
  std::array<char, 16> text{};
  TurnoutTimeText(time, text);
  c_.Ui.DrawLabel(f_[kPowerUpText], text.data());
  c_.Ui.DrawBar(r_[kPowerUpBar], time);
}

void PageTurnoutSetupAdvanced::PagePoll() {
  const AccessoryState& s = c_.Devices.Accessory.State;
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  DrawLinkIndicator(c_.Ui, b_[kLink], s.Responding, shownResponding_);
  // Options and both times are 16-bit and the shown copies start at -1, so each is drawn on the
  // first poll after a load.
  if (s.Options != shownOptions_) DrawOptions();
  if (s.ActivationTime != shownActivation_) DrawActivationTime();
  if (s.PowerUpTime != shownPowerUp_) DrawPowerUpTime();
}

// Clears all options and sets the activation time for the turnout type: 2000 ms for type 0, 100 ms
// otherwise. It sets the address-based power-up time, then writes all three items. PagePoll
// redraws them because they now differ from the shown copies.
void PageTurnoutSetupAdvanced::SetDefaults() {
  AccessoryControl& accessory = c_.Devices.Accessory;
  AccessoryState& s = accessory.State;
  s.Options = 0;
  s.ActivationTime = s.TurnoutType == 0 ? kMotorDefault : kPulseDefault;
  s.PowerUpTime = DefaultPowerUpTime(s.Address);
  for (AccessoryItem item :
       {kAccessoryItemOptions, kAccessoryItemActivationTime, kAccessoryItemPowerUpTime}) {
    accessory.WriteConfiguration(item);
  }
}

// The slider shows seconds with a tenth; nothing reaches the module until
// the user is done.
void PageTurnoutSetupAdvanced::OpenSlider(bool activation) {
  const AccessoryState& s = c_.Devices.Accessory.State;
  SliderRequest request;
  CopyText(request.unit, "Sec");
  request.scale = 1;
  request.format = 1;
  request.extraImages = {6, 10};
  request.SliderKind = kSliderTurnoutValue;
  // The slider returns to this page, where PageLoad takes and writes its result.
  request.returnPage = kId;
  if (activation) {
    CopyText(request.title, "Activation Time");
    request.value = s.ActivationTime;
    const bool motor = s.TurnoutType == 0;
    // The limits follow the turnout type, as the defaults do: 1000 to 8000 ms for type 0, 100 to
    // 600 ms otherwise.
    request.minimum = motor ? kMotorMinimum : kPulseMinimum;
    request.maximum = motor ? kMotorMaximum : kPulseMaximum;
  } else {
    CopyText(request.title, "Power Up Time");
    request.value = s.PowerUpTime;
    request.minimum = kPowerUpMinimum;
    request.maximum = kPowerUpMaximum;
  }
  c_.Dialogs.Slide(activation ? kActivationSlider : kPowerUpSlider, request);
  // The status request is dropped while the slider is open. PageLoad registers it again only when
  // a value is accepted.
  c_.Devices.Accessory.RemoveStatusRequest();
}

void PageTurnoutSetupAdvanced::PageTouch() {
  if (!IsPress()) return;
  AccessoryControl& accessory = c_.Devices.Accessory;
  AccessoryState& s = accessory.State;
  // Back requests the setup page directly, without removing the status request here.
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageTurnoutSetup;
    return;
  }
  // When option 0 is hidden, a press on its place is not taken as option 0.
  const bool option0 = !withoutOption0_ && Pressed(b_[kOption0]);
  if (option0 || Pressed(b_[kOption1])) {
    // XOR toggles only the pressed option's bit and leaves every other bit in Options as it is.
    s.Options ^= option0 ? kAccessoryOptionKeepPosition : kOptionSecond;
    accessory.WriteConfiguration(kAccessoryItemOptions);
    return DrawOptions();
  }
  if (Pressed(b_[kDefaults])) return SetDefaults();
  if (Pressed(b_[kActivation])) return OpenSlider(true);
  if (Pressed(b_[kPowerUp])) return OpenSlider(false);
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageTurnoutSetupAdvanced", kId);
}

void PageTurnoutSetupAdvanced::PageLeave() {
  // Leaving by any way drops the module's status request.
  c_.Devices.Accessory.RemoveStatusRequest();
}

}  // namespace zk
