/*
 * Shows the power supply's readings, fault, link state and identity. PageLoad resets the shown
 * copies, clears the shared ProductInfo arrival flag and then requests product information.
 * PagePoll redraws each reading, the fault text and the link indicator only when they change, and
 * draws the program and hardware lines once per arrival. Back returns to the control page, while
 * PageLeave ends the status request and drops the current supply.
 */
#include "ui/pages/devices/page_power_supply_information.h"

#include <cstdio>

#include "devices/device_records.h"
#include "products/product_list.h"
#include "ui/pages/devices/device_page.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kLink = 1,
  kBattery = 2,
  kHelp = 3,
  // Buttons 4 and 5 are painted but get no touch handling.
  kDrawnOnly4 = 4,
  kDrawnOnly5 = 5,
  kFaultHelp = 6,
  kBack = 7,
};
enum : std::size_t {
  kTitle = 0,
  kProgramCaption = 1,
  kHardwareText = 2,
  kFaultText = 3,
  kProgramText = 4,
  kPercentText = 6,
};
enum : std::size_t { kPercentBar = 0, kLevelBar = 1 };
// The hardware line takes the caption's place, across the screen.
constexpr std::int16_t kHardwareWidth = 240;
// The level bar counts from this floor.
constexpr std::uint16_t kLevelFloor = 60;
}  // namespace

std::uint32_t PagePowerSupplyInformation::LevelBar(std::uint16_t levelReading) {
  // Below the floor the bar is 0 instead of a wrapped unsigned value: 45 gives 0, and 75 gives 15.
  return levelReading < kLevelFloor ? 0u : levelReading - kLevelFloor;
}

void PagePowerSupplyInformation::PageLoad() {
  UseLayout("KE PagePowerSupplyInformation");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  shownResponding_ = -1;
  shownFault_ = -1;
  shownPercent_ = -1;
  shownLevel_ = -1;
  // Cleared before the request so that only this request's answer is drawn.
  c_.Devices.ProductInfo.arrived = false;
  c_.Devices.PowerSupply.RequestProductInformation();
}

void PagePowerSupplyInformation::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  // kFrame to kHelp covers the frame, link, battery and help buttons.
  for (std::size_t i = kFrame; i <= kHelp; ++i) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kTitle], "Power Supply Info.");
  for (std::size_t i : {kDrawnOnly4, kDrawnOnly5, kFaultHelp}) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kProgramCaption], "Program -");
  ui.DrawLabel(f_[kHardwareText], "Hardware - ");
  ui.DrawWidget(b_[kBack]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
}

void PagePowerSupplyInformation::PagePoll() {
  const PowerSupplyState& state = c_.Devices.PowerSupply.State;
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  DrawLinkIndicator(ui, b_[kLink], state.Responding, shownResponding_);
  if (state.PercentReading != shownPercent_) {
    shownPercent_ = state.PercentReading;
    std::array<char, 8> text{};
    // A reading of 100 becomes "100%", five bytes with its terminator, well inside the eight-byte
    // buffer.
    std::snprintf(text.data(), text.size(), "%u%%", static_cast<unsigned>(state.PercentReading));
    ui.DrawLabel(f_[kPercentText], text.data());
    ui.DrawBar(r_[kPercentBar], state.PercentReading);
  }
  if (state.FaultWord != shownFault_) {
    shownFault_ = state.FaultWord;
    ui.DrawLabel(f_[kFaultText], PowerSupplyFaultText(state.FaultWord));
  }
  if (state.LevelReading != shownLevel_) {
    // The shared reading is left as it is; LevelBar clamps only the drawn value.
    shownLevel_ = state.LevelReading;
    ui.DrawBar(r_[kLevelBar], LevelBar(state.LevelReading));
  }
  if (c_.Devices.ProductInfo.arrived) DrawProductInfo();
}

// The model comes from the product list, the rest from the product: each
// part is cut to its field, and the line to its buffer.
void PagePowerSupplyInformation::DrawProductInfo() {
  ProductInfo& info = c_.Devices.ProductInfo;
  // Cleared first so that each arrival is drawn once.
  info.arrived = false;
  std::array<char, 24> program{};
  // snprintf cuts the name and revision to the 24-byte buffer.
  std::snprintf(program.data(), program.size(), "%s, Rev %s", info.programName.data(),
                info.programRevision.data());
  DrawFittedLabel(f_[kProgramText], program.data());

  ProductRecord record;
  if (!c_.Products.ProductListFind(c_.Devices.PowerSupply.State.Address, record)) {
    record = ProductRecord{};
  }
  std::array<char, 64> hardware{};
  // The model is capped at 31 characters, and the whole line at 63 plus its terminator.
  std::snprintf(hardware.data(), hardware.size(), "%.31s - %s, Rev %s", record.Model.data(),
                info.hardwareName.data(), info.hardwareRevision.data());
  Widget& line = f_[kHardwareText];
  line.width = kHardwareWidth;
  // With transparency cleared, the wider line covers the caption drawn in this widget.
  line.flags = static_cast<std::uint8_t>(line.flags & ~kLabelTransparent);
  DrawFittedLabel(line, hardware.data());
}

void PagePowerSupplyInformation::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageControlPowerSupply;
    return;
  }
  if (Pressed(b_[kFaultHelp])) {
    // A word whose faults have no topic gives null, so no help opens; the press is consumed either
    // way.
    const char* topic = PowerSupplyFaultTopic(c_.Devices.PowerSupply.State.FaultWord);
    if (topic != nullptr) c_.RequestHelp(topic, kId);
    return;
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PagePowerSupplyInformation", kId);
}

void PagePowerSupplyInformation::PageLeave() {
  PowerSupplyControl& supply = c_.Devices.PowerSupply;
  // The status request and the current supply are dropped, as the control page's LeaveFor does for
  // pages outside the supply's own.
  supply.RemoveStatusRequest();
  supply.CurrentPowerSupply = nullptr;
}

}  // namespace zk
