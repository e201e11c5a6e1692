/*
 * Shows the DCC command station's readings, fault and identity. PageLoad clears the shared
 * ProductInfo arrival flag and only then asks the station for its product information, so only a
 * fresh answer is drawn. PagePoll redraws the percent and level readings and the fault text when
 * they differ from the shown values, and draws the program and hardware lines once each time that
 * answer arrives. The fault-help button maps the fault word to a help topic through FaultTopic,
 * and Back returns to the control page.
 */
#include "ui/pages/devices/page_dcc_cs_information.h"

#include <algorithm>
#include <cstdio>

#include "devices/device_records.h"
#include "products/product_list.h"
#include "ui/pages/devices/device_page.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kSlot = 1,
  kBattery = 2,
  kHelp = 3,
  kBack = 4,
  // Buttons 5 and 6 have no name here: the PageDraw loop from kBattery to kFaultHelp paints them,
  // but touch ignores them.
  kFaultHelp = 7,
};
enum : std::size_t {
  kTitle = 0,
  kFaultText = 1,
  kProgramCaption = 2,
  kProgramText = 3,
  kHardwareText = 4,
  kPercentText = 6,
};
enum : std::size_t { kPercentBar = 0, kLevelBar = 1 };

// The station shares the power supply's faults and their help.
constexpr std::array<const char*, 7> kFaultTopics{
    "FaultEBX-75PowerUpNoVoltage", "FaultEBX-75OverTemperature", "FaultEBX-75OutputShorted",
    "FaultEBX-75OverCurrent",      "FaultEBX-75OverVoltage",     "FaultEBX-75HardwareOvervoltage",
    "FaultEBX-75FileError"};
// The level reading counts from 100.
constexpr std::uint16_t kLevelFloor = 100;
// The hardware line takes the caption's place, across the screen.
constexpr std::int16_t kHardwareWidth = 240;
}  // namespace

const char* PageDccCsInformation::FaultTopic(std::uint16_t faultWord) {
  // A clear fault word still has a help topic of its own.
  if (faultWord == 0) return "FaultEBX-75NoFault";
  for (std::size_t bit = 0; bit < kFaultTopics.size(); ++bit) {
    // Bits are tried from the lowest, so the lowest set bit that has a topic wins: 0x0006 gives
    // bit 1's topic, while 0x0080, above the seven topics, gives null.
    if ((faultWord & (1u << bit)) != 0) return kFaultTopics[bit];
  }
  return nullptr;
}

void PageDccCsInformation::PageLoad() {
  UseLayout("KE PageDccCsInformation");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  shownFault_ = -1;
  shownPercent_ = -1;
  shownLevel_ = -1;
  // Cleared before the request so that an answer left over from another page is not drawn here.
  c_.Devices.ProductInfo.arrived = false;
  c_.Devices.DccStation.RequestProductInformation();
}

void PageDccCsInformation::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "DCC CS Info.");
  // The slot symbol is drawn only for a selected locomotive, as on the
  // control page: its layout value would show one that is not there.
  for (std::size_t i = kBattery; i <= kFaultHelp; ++i) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kProgramCaption], "Program -");
  ui.DrawLabel(f_[kHardwareText], "Hardware - ");
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  // The -1 values force every reading and the fault text to be redrawn on the next poll.
  shownFault_ = -1;
  shownPercent_ = -1;
  shownLevel_ = -1;
}

void PageDccCsInformation::PagePoll() {
  DccStationState& state = c_.Devices.DccStation.State;
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  ui.DrawSlotIndicator(false, b_[kSlot]);
  if (state.PercentReading != shownPercent_) {
    shownPercent_ = state.PercentReading;
    std::array<char, 8> text{};
    // A reading of 100 becomes "100%", five bytes with its terminator.
    std::snprintf(text.data(), text.size(), "%u%%", static_cast<unsigned>(state.PercentReading));
    ui.DrawLabel(f_[kPercentText], text.data());
    ui.DrawBar(r_[kPercentBar], state.PercentReading);
  }
  if (state.FaultWord != shownFault_) {
    shownFault_ = state.FaultWord;
    ui.DrawLabel(f_[kFaultText], PowerSupplyFaultText(state.FaultWord));
  }
  if (state.LevelReading != shownLevel_) {
    // Readings below the floor are raised to it in the shared state itself: 130 draws a bar of 30,
    // and 80 becomes 100 and draws 0. Storing the raised value means a reading held at the floor
    // is not redrawn on every poll.
    state.LevelReading = std::max(state.LevelReading, kLevelFloor);
    shownLevel_ = state.LevelReading;
    ui.DrawBar(r_[kLevelBar], state.LevelReading - kLevelFloor);
  }
  if (c_.Devices.ProductInfo.arrived) DrawProductInfo();
}

// The model comes from the product list, the rest from the station: each
// part is cut to its field, and the line to its buffer.
void PageDccCsInformation::DrawProductInfo() {
  ProductInfo& info = c_.Devices.ProductInfo;
  // Cleared first so that one arrival draws the lines only once.
  info.arrived = false;
  std::array<char, 24> program{};
  ProgramLine(info, program);
  DrawFittedLabel(f_[kProgramText], program.data());

  ProductRecord record;
  if (!c_.Products.ProductListFind(c_.Devices.DccStation.State.Address, record)) {
    // A station missing from the list gets an empty record, so the line still carries the
    // station's own hardware fields.
    record = ProductRecord{};
  }
  std::array<char, 64> hardware{};
  HardwareLine(record.Model.data(), info, hardware);
  Widget& line = f_[kHardwareText];
  line.width = kHardwareWidth;
  // With transparency cleared, the wider label paints its background over the caption drawn
  // earlier in the same widget.
  line.flags = static_cast<std::uint8_t>(line.flags & ~kLabelTransparent);
  DrawFittedLabel(line, hardware.data());
}

void PageDccCsInformation::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kBack])) {
    // Back goes straight to the control page, which still holds the station.
    c_.Pages.RequestedPage = kPageControlDccCs;
    return;
  }
  if (Pressed(b_[kHelp])) return c_.RequestHelp("PageDccCsInformation", kId);
  if (Pressed(b_[kFaultHelp])) {
    // A fault word with only bits that have no topic opens no help.
    if (const char* topic = FaultTopic(c_.Devices.DccStation.State.FaultWord)) {
      c_.RequestHelp(topic, kId);
    }
  }
}

}  // namespace zk
