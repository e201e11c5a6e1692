/*
 * Lets the user switch the power supply under control and watch it. PageDraw paints the fixed
 * widgets, the product picture, the listed name and the output button. PagePoll then redraws only
 * what changed: the link indicator, the output image once the supply flags OutputChanged, and the
 * fault marker. While a supply is current it keeps one status request registered, and a refused
 * take-control flag becomes a message leading to product selection. LeaveFor keeps the supply for
 * its setup and information pages and releases it for any other page.
 */
#include "ui/pages/devices/page_control_power_supply.h"

#include "devices/device_records.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/devices/device_page.h"

namespace zk {

namespace {
// kDrawnOnly is painted but has no touch handling; kLink and kFault are drawn only by PagePoll.
enum : std::size_t {
  kOutput = 0,
  kMain = 1,
  kSetup = 2,
  kDrawnOnly = 3,
  kLink = 4,
  kBattery = 5,
  kHelp = 6,
  kInformation = 7,
  kFault = 8,
};
enum : std::size_t { kProductName = 0, kTitle = 1 };

constexpr std::uint16_t kWhite = 0xFFFF;
// These are image numbers within the output button's image set, one for each output state.
constexpr std::uint16_t kOutputOnImage = 1, kOutputOffImage = 0;
// The product picture, and the area around it that chooses another product.
constexpr int kPictureTop = 30;
// Bounds are strict: x from 41 to 279 and y from 31 to 119 choose another product.
constexpr int kPictureLeft = 40, kPictureRight = 280, kPictureBottom = 120;
}  // namespace

void PageControlPowerSupply::PageLoad() {
  UseLayout("KE PageControlPowerSupply");
  LoadButtons(b_);
  LoadFields(f_);
  shownFault_ = -1;
  shownResponding_ = -1;
}

void PageControlPowerSupply::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  for (std::size_t i : {kMain, kSetup, kDrawnOnly, kBattery, kHelp}) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kTitle], "Control Power Supply");
  ui.DrawWidget(b_[kInformation]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  // Resetting both to -1 makes the next poll redraw the link indicator and fault marker over the
  // cleared screen.
  shownFault_ = -1;
  shownResponding_ = -1;
  const PowerSupplyState& state = c_.Devices.PowerSupply.State;
  if (const int picture = c_.Fs.FsFindFile(state.PictureFile.data()); picture >= 0) {
    c_.Draw.DrawImage(picture, kPictureTop);
  }
  ProductRecord record;
  const bool listed = c_.Products.ProductListFind(state.Address, record);
  DrawFittedLabel(f_[kProductName], listed ? record.Name.data() : "");
  DrawOutput();
}

void PageControlPowerSupply::DrawOutput() {
  const bool on = c_.Devices.PowerSupply.State.OutputOn != 0;
  // The image follows the stored OutputOn, not the last press.
  b_[kOutput].ImageNumber = on ? kOutputOnImage : kOutputOffImage;
  c_.Ui.DrawWidget(b_[kOutput]);
}

void PageControlPowerSupply::PagePoll() {
  PowerSupplyControl& supply = c_.Devices.PowerSupply;
  PowerSupplyState& state = supply.State;
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  DrawLinkIndicator(ui, b_[kLink], state.Responding, shownResponding_);
  // StatusPollActive stops the request from being registered again on every poll.
  if (supply.CurrentPowerSupply != nullptr && state.StatusPollActive == 0) {
    supply.RegisterStatusRequest();
  }
  if (state.OutputChanged != 0) {
    state.OutputChanged = 0;
    DrawOutput();
  }
  // The marker is redrawn only when the fault word differs from the shown one; a zero word fills
  // it white to erase it.
  if (state.FaultWord != shownFault_) {
    shownFault_ = state.FaultWord;
    if (state.FaultWord != 0) {
      ui.DrawWidget(b_[kFault]);
    } else {
      ui.FillWidget(b_[kFault], kWhite);
    }
  }
  if ((state.ControlFlags & kPowerStorageBusy) != 0) {
    state.ControlFlags &= static_cast<std::uint16_t>(~kPowerStorageBusy);
    c_.Dialogs.Message("Take control denied - Storage in process.", kPageSelectProduct);
  }
  // This is checked apart from the storage flag, so both flags can be cleared and both messages
  // requested in the same poll.
  if ((state.ControlFlags & kPowerBadPassword) != 0) {
    state.ControlFlags &= static_cast<std::uint16_t>(~kPowerBadPassword);
    c_.Dialogs.Message("Take control denied - Bad password!", kPageSelectProduct);
  }
}

void PageControlPowerSupply::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kMain])) return LeaveFor(kPageMain);
  if (Pressed(b_[kOutput])) {
    // Asks for the opposite of the stored state, on when OutputOn is 0; DrawOutput then shows the
    // stored state, and a later OutputChanged redraws it.
    c_.Devices.PowerSupply.SwitchOutput(c_.Devices.PowerSupply.State.OutputOn == 0);
    return DrawOutput();
  }
  if (Pressed(b_[kSetup])) return LeaveFor(kPagePowerSupplySetup);
  if (Pressed(b_[kInformation])) return LeaveFor(kPagePowerSupplyInformation);
  const int x = c_.Touch.TouchX, y = c_.Touch.TouchY;
  // The picture area is tested before help, so a touch inside it never reaches the help check.
  if (x > kPictureLeft && x < kPictureRight && y > kPictureTop && y < kPictureBottom) {
    c_.Selection.ChooseProduct(kSelectLastSelected, kPageMain);
    return LeaveFor(kPageSelectProduct);
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageControlPowerSupply", kId);
}

// The supply's own pages keep it under control and its status coming; any
// other page lets it go.
void PageControlPowerSupply::LeaveFor(PageId next) {
  c_.Pages.RequestedPage = next;
  // The setup and information pages still need the supply, so it stays current and polled for
  // them.
  if (next == kPagePowerSupplySetup || next == kPagePowerSupplyInformation) return;
  PowerSupplyControl& supply = c_.Devices.PowerSupply;
  supply.RemoveStatusRequest();
  supply.CurrentPowerSupply = nullptr;
}

void PageControlPowerSupply::PageLeave() {
  // Any other exit releases the supply and requests the main page.
  LeaveFor(kPageMain);
}

}  // namespace zk
