/*
 * Shows the charger's state and fault as text, redrawing each only when its value differs from the
 * one last drawn. It also steps a three-image animation when the charger's tick changes. Both
 * caches start at -1 on load, so the first poll draws both texts.
 */
#include "ui/pages/devices/page_charging.h"

#include "devices/charger.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kAnimation = 1, kHelp = 2, kBattery = 3 };
enum : std::size_t { kNote1 = 0, kNote2 = 1, kFaultText = 2, kStateText = 3, kTitle = 4 };

constexpr std::uint8_t kAnimationPhases = 3;
// The charger ticks the animation on; the simulated one never does.
constexpr std::uint8_t kChargerTick = 0;

// Indexed by fault code. A null entry draws nothing, so the label keeps its last text.
constexpr std::array<const char*, 17> kFaultTexts{
    nullptr,
    "No Power",
    nullptr,  // set when charging completes: the fault shown stays
    "Under Temperature",
    "Over Temperature",
    "Charger Faulted",
    "Over Voltage",
    "Received Wrong Response",
    "Received Bad Response",
    "Temps. Don't Match",
    "Charger Over Current",
    "Pre-Charge Failed",
    "Charger No Communication",
    "Charger Volts Too Low",
    "Charger Volts Too High",
    "Charger Not Ready",
    "Charger Rx Bad Command",
};
}  // namespace

const char* PageCharging::StateText(std::uint8_t state) {
  switch (state) {
    case 1:
    case kChargerCharging:
      return "Charging";
    case kChargerFault:
      return "Faulted";
    case kChargerDone:
      return "Done";
    default:
      // Other states give null, and the label is left as it was.
      return nullptr;
  }
}

const char* PageCharging::FaultText(std::uint8_t fault) {
  // Codes beyond the table give null instead of reading past its end.
  return fault < kFaultTexts.size() ? kFaultTexts[fault] : nullptr;
}

void PageCharging::PageLoad() {
  UseLayout("KE PageCharging");
  LoadButtons(b_);
  LoadFields(f_);
  shownState_ = -1;
  shownFault_ = -1;
  phase_ = 0;
  // This differs from kChargerTick, so the first poll steps the animation once, to phase 1, and
  // later polls leave it there.
  tickSeen_ = 1;
}

void PageCharging::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  for (std::size_t i : {kFrame, kAnimation, kHelp, kBattery}) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kTitle], "Charging Page");
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  if (const char* text = StateText(c_.Charger.state)) ui.DrawLabel(f_[kStateText], text);
}

void PageCharging::PagePoll() {
  Widgets& ui = c_.Ui;
  const ChargerStatus& charger = c_.Charger;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  if (kChargerTick != tickSeen_) {
    tickSeen_ = kChargerTick;
    // Phases cycle 0, 1, 2, 0 and double as the image number.
    phase_ = static_cast<std::uint8_t>((phase_ + 1) % kAnimationPhases);
    b_[kAnimation].ImageNumber = phase_;
    ui.DrawWidget(b_[kAnimation]);
  }
  if (charger.state != shownState_) {
    shownState_ = charger.state;
    if (const char* text = StateText(charger.state)) ui.DrawLabel(f_[kStateText], text);
  }
  if (charger.fault != shownFault_) {
    shownFault_ = charger.fault;
    if (const char* text = FaultText(charger.fault)) ui.DrawLabel(f_[kFaultText], text);
  }
  // The two notes are drawn again on every poll.
  ui.DrawLabel(f_[kNote1], "Not in Simulator");
  ui.DrawLabel(f_[kNote2], "Not in Simulator");
}

void PageCharging::PageTouch() {
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageCharging", kId);
}

}  // namespace zk
