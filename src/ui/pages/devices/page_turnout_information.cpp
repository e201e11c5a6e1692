/*
 * Shows what the accessory module under control reports about itself: a title chosen by the
 * control page that opened it, the program and hardware lines once product information arrives,
 * the fault text, and the link and battery indicators. Open records the return page. PageLoad
 * clears the arrived flag and asks the module for its product information. PagePoll then redraws
 * only what changed against shownFault_ and shownResponding_. The fault-help button turns the
 * current fault word into a help topic through FaultTopic. Leaving removes the module's status
 * request, or hands over to LeaveLocomotivePages for a listed model starting with "VD-".
 */
#include "ui/pages/devices/page_turnout_information.h"

#include <cstdio>
#include <cstring>

#include "devices/device_records.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "ui/pages/devices/device_page.h"

namespace zk {

namespace {
// Indices into b_, the page's buttons as the layout loads them.
enum : std::size_t { kFrame = 0, kLink = 1, kBattery = 2, kHelp = 3, kFaultHelp = 4, kBack = 5 };
// Indices into f_, the page's text fields.
enum : std::size_t {
  kTitle = 0,
  kProgramCaption = 1,
  kProgramText = 2,
  kHardwareText = 3,
  kFaultText = 5,
};
// The hardware line takes the caption's place, across the screen.
constexpr std::int16_t kHardwareWidth = 240;
}  // namespace

// The return page decides both the title and where the back button goes. Setting RequestedPage
// asks for this page to be shown.
void PageTurnoutInformation::Open(PageId returnPage) {
  returnPage_ = returnPage;
  c_.Pages.RequestedPage = kId;
}

void PageTurnoutInformation::PageLoad() {
  UseLayout("KE PageTurnoutInformation");
  LoadButtons(b_);
  LoadFields(f_);
  // -1 matches no 16-bit fault word and no link state, so the first poll draws both.
  shownFault_ = -1;
  shownResponding_ = -1;
  // The flag is cleared before asking, so PagePoll draws the product lines only once it is set
  // again.
  c_.Devices.ProductInfo.arrived = false;
  c_.Devices.Accessory.RequestProductInformation();
}

void PageTurnoutInformation::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  // Only the accessory control page gives the accessory title. Any other return page, including
  // the default turnout control page, gives the turnout title.
  const bool accessory = returnPage_ == kPageAccessoryControl;
  ui.DrawLabel(f_[kTitle], accessory ? "Accessory Information" : "Turnout Information");
  for (std::size_t i : {kLink, kBattery, kHelp, kFaultHelp, kBack}) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kProgramCaption], "Program -");
  ui.DrawLabel(f_[kHardwareText], "Hardware - ");
  ui.DrawBatteryIndicator(true, b_[kBattery]);
}

void PageTurnoutInformation::PagePoll() {
  const AccessoryState& state = c_.Devices.Accessory.State;
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  DrawLinkIndicator(c_.Ui, b_[kLink], state.Responding, shownResponding_);
  // shownFault_ is an int, so its -1 start differs even from fault word 0. The first poll
  // therefore always draws the fault text.
  if (state.FaultWord != shownFault_) DrawFault();
  // DrawProductInfo clears arrived, so each arrival draws once.
  if (c_.Devices.ProductInfo.arrived) DrawProductInfo();
}

void PageTurnoutInformation::DrawFault() {
  const std::uint16_t fault = c_.Devices.Accessory.State.FaultWord;
  shownFault_ = fault;
  std::array<char, 32> text{};
  AccessoryFaultText(fault, text);
  c_.Ui.DrawLabel(f_[kFaultText], text.data());
}

// The model comes from the product list, the rest from the product: each
// part is cut to its field, and the line to its buffer.
void PageTurnoutInformation::DrawProductInfo() {
  ProductInfo& info = c_.Devices.ProductInfo;
  info.arrived = false;
  std::array<char, 24> program{};
  ProgramLine(info, program);
  c_.Ui.DrawLabel(f_[kProgramText], program.data());

  ProductRecord record;
  // With no list entry for the address, a default record is used, and the hardware line is built
  // from that record's model.
  if (!c_.Products.ProductListFind(c_.Devices.Accessory.State.Address, record)) {
    record = ProductRecord{};
  }
  std::array<char, 64> hardware{};
  HardwareLine(record.Model.data(), info, hardware);
  Widget& line = f_[kHardwareText];
  // Widening the field to kHardwareWidth and clearing kLabelTransparent makes the label draw its
  // own background across the screen, over what PageDraw put there.
  line.width = kHardwareWidth;
  line.flags = static_cast<std::uint8_t>(line.flags & ~kLabelTransparent);
  c_.Ui.DrawLabel(line, hardware.data());
}

// An empty buffer is left untouched. Fault word 0 gives the fixed no-fault topic. Any other word
// gives the same prefix followed by its fault text, and snprintf cuts the result to out's size.
void PageTurnoutInformation::FaultTopic(std::uint16_t faultWord, std::span<char> out) {
  if (out.empty()) return;
  if (faultWord == 0) {
    std::snprintf(out.data(), out.size(), "FaultXT-1NoFault");
    return;
  }
  std::array<char, 32> text{};
  AccessoryFaultText(faultWord, text);
  // Only the part before the first '+' picks the topic: a text "A+B" gives the prefix followed by
  // "A".
  if (char* more = std::strchr(text.data(), '+'); more != nullptr) *more = '\0';
  std::snprintf(out.data(), out.size(), "FaultXT-1%s", text.data());
}

void PageTurnoutInformation::PageTouch() {
  // Back is checked before help and fault help. It goes through LeaveFor, so the module is let go
  // as on any other leave.
  if (Pressed(b_[kBack])) return LeaveFor(returnPage_);
  if (Pressed(b_[kHelp])) return c_.RequestHelp("PageTurnoutInformation", kId);
  if (Pressed(b_[kFaultHelp])) {
    std::array<char, 32> topic{};
    // The topic is built from the fault word at the moment of the press, not from shownFault_.
    FaultTopic(c_.Devices.Accessory.State.FaultWord, topic);
    c_.RequestHelp(topic.data(), kId);
  }
}

void PageTurnoutInformation::LeaveFor(PageId next) {
  c_.Pages.RequestedPage = next;
  // A locomotive module used as an accessory is let go as its own pages do.
  ProductRecord record;
  // The list is searched by the selection's accessory address, not by the state's Address used for
  // the hardware line.
  if (returnPage_ == kPageAccessoryControl &&
      c_.Products.ProductListFind(c_.Selection.AccessoryAddress, record) &&
      record.ModelText().starts_with("VD-")) {
    // This path returns without calling RemoveStatusRequest.
    c_.Control.LeaveLocomotivePages();
    return;
  }
  // The control page asks for the status again when it is back.
  c_.Devices.Accessory.RemoveStatusRequest();
}

void PageTurnoutInformation::PageLeave() {
  // Requests the main page and lets the module go exactly as LeaveFor does.
  LeaveFor(kPageMain);
}

}  // namespace zk
