/*
 * Controls the turnout module under control. PageLoad marks the accessory page as in use, asks for
 * the output names, styles and options, and registers the status request before anything is drawn.
 * PageDraw paints the buttons and each output's image. PagePoll redraws names, output images, link
 * and fault marker only where the accessory state differs from the copies kept in shownPosition_,
 * shownStyle_ and shownNames_. A press on an output throws it and redraws it at once, and LeaveFor
 * keeps the hold for the setup and information pages and ends the in-use flag and status request
 * otherwise.
 */
#include "ui/pages/devices/page_control_turnout.h"

#include "devices/device_records.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "ui/dialogs.h"
#include "ui/pages/devices/device_page.h"
#include "ui/pages/devices/page_turnout_information.h"

namespace zk {

namespace {
// Output n's button is b_[kOutput1 + n], so the output buttons fill the slots from kOutput1 up to
// kHelp.
enum : std::size_t {
  kFrame = 0,
  kMain = 1,
  kOutput1 = 2,
  kHelp = 6,
  kBattery = 7,
  kLink = 8,
  kSetup = 9,
  kInformation = 10,
  kFault = 11,
  kAnother = 12,
};
// In the same way, output n's name label is f_[kName1 + n].
enum : std::size_t { kName1 = 0, kTitle = 4, kProductName = 5 };

// By style, then by position: moving, at rest in 1, at rest in 2.
constexpr std::array<std::array<std::uint16_t, 3>, 3> kOutputImages{{
    {6, 4, 5},
    {3, 1, 2},
    {9, 7, 8},
}};
// "Choose another product" from this page opens the last-selected view,
// which comes back here.
constexpr ProductSelectPurposeValue kSelectAnotherTurnout = kSelectLastSelected;
}  // namespace

std::uint16_t PageControlTurnout::OutputImage(std::uint8_t style, std::uint8_t position,
                                              std::uint16_t shown) {
  // A style or position outside the table keeps the button's current image: style 1 at position 2
  // gives image 2, while style 3 returns `shown` unchanged.
  if (style >= kOutputImages.size() || position >= kOutputImages[0].size()) return shown;
  return kOutputImages[style][position];
}

void PageControlTurnout::PageLoad() {
  UseLayout("KE PageControlTurnout");
  LoadButtons(b_);
  LoadFields(f_);
  // -1 never equals a byte style or position, so every output counts as not yet shown until
  // DrawOutput records it.
  shownPosition_.fill(-1);
  shownStyle_.fill(-1);
  // Cleared so that the first poll draws every name, whether or not it matches the stored copy.
  namesShown_ = false;
  shownFault_ = -1;
  shownResponding_ = -1;
  AccessoryControl& accessory = c_.Devices.Accessory;
  // Set before the configuration reads and the status request, and cleared only in LeaveFor.
  accessory.State.ControlFlags |= kAccessoryPageInUse;
  for (AccessoryItem item :
       {kAccessoryItemOutputNames, kAccessoryItemStyles, kAccessoryItemOptions}) {
    accessory.ReadConfiguration(item);
  }
  accessory.RegisterStatusRequest();
}

void PageControlTurnout::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  for (std::size_t i : {kFrame, kMain, kHelp, kBattery, kLink}) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kTitle], "Control Turnout");
  for (std::size_t i : {kSetup, kInformation, kAnother}) ui.DrawWidget(b_[i]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  for (std::size_t n = 0; n < kAccessoryOutputs; ++n) DrawOutput(n);
  ProductRecord record;
  const bool listed = c_.Products.ProductListFind(c_.Devices.Accessory.State.Address, record);
  ui.DrawLabel(f_[kProductName], listed ? record.Name.data() : "");
}

void PageControlTurnout::DrawOutput(std::size_t n) {
  const AccessoryState& state = c_.Devices.Accessory.State;
  const std::uint8_t style = state.OutputStyles[n];
  const std::uint8_t position = state.Position(n);
  shownStyle_[n] = style;
  shownPosition_[n] = position;
  Widget& button = b_[kOutput1 + n];
  // The current image is passed as the fallback, so an unknown pair leaves the button as it was.
  button.ImageNumber = OutputImage(style, position, button.ImageNumber);
  c_.Ui.DrawWidget(button);
}

void PageControlTurnout::DrawNames(bool force) {
  const AccessoryState& state = c_.Devices.Accessory.State;
  for (std::size_t n = 0; n < kAccessoryOutputs; ++n) {
    // Unchanged names are skipped unless forced; the copy's last byte is then zeroed, so the label
    // always gets a terminated string even from a full name field.
    if (!force && state.OutputNames[n] == shownNames_[n]) continue;
    shownNames_[n] = state.OutputNames[n];
    shownNames_[n].back() = '\0';
    c_.Ui.DrawLabel(f_[kName1 + n], shownNames_[n].data());
  }
}

void PageControlTurnout::PagePoll() {
  AccessoryState& state = c_.Devices.Accessory.State;
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  DrawLinkIndicator(c_.Ui, b_[kLink], state.Responding, shownResponding_);
  DrawNames(!namesShown_);
  namesShown_ = true;
  for (std::size_t n = 0; n < kAccessoryOutputs; ++n) {
    // Comparing the int copies with the byte values catches both a moved output and a changed
    // style.
    if (state.Position(n) != shownPosition_[n] || state.OutputStyles[n] != shownStyle_[n]) {
      DrawOutput(n);
    }
  }
  DrawFaultMarker(c_.Ui, b_[kFault], state.FaultWord, shownFault_);
  if ((state.ControlFlags & kAccessoryBadPassword) != 0) {
    state.ControlFlags &= static_cast<std::uint16_t>(~kAccessoryBadPassword);
    c_.Dialogs.Message("Take control denied - Bad password!", kPageSelectProduct);
  }
}

void PageControlTurnout::PageTouch() {
  if (!IsPress()) return;
  AccessoryState& state = c_.Devices.Accessory.State;
  for (std::size_t n = 0; n < kAccessoryOutputs; ++n) {
    if (!Pressed(b_[kOutput1 + n])) continue;
    // The output is redrawn from the stored position right after the throw; the poll redraws it
    // again once the position changes.
    c_.Devices.Accessory.ThrowOutput(n);
    DrawOutput(n);
    return;
  }
  if (Pressed(b_[kMain])) return LeaveFor(kPageMain);
  if (Pressed(b_[kAnother])) {
    c_.Selection.ChooseProduct(kSelectAnotherTurnout, kId);
    return LeaveFor(kPageSelectProduct);
  }
  if (Pressed(b_[kSetup])) return LeaveFor(kPageTurnoutSetup);
  // The fault marker opens the information page only while a fault is set; information_ is told to
  // return here.
  if (Pressed(b_[kInformation]) || (Pressed(b_[kFault]) && state.FaultWord != 0)) {
    information_.Open(kId);
    return LeaveFor(kPageTurnoutInformation);
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageControlTurnout", kId);
}

// The product stays under control; only the status and the "control taken
// away" watch end when the turnout's pages are left.
void PageControlTurnout::LeaveFor(PageId next) {
  c_.Pages.RequestedPage = next;
  // The setup and information pages keep the in-use flag and the status request.
  if (next == kPageTurnoutInformation || next == kPageTurnoutSetup) return;
  AccessoryControl& accessory = c_.Devices.Accessory;
  accessory.State.ControlFlags &= static_cast<std::uint16_t>(~kAccessoryPageInUse);
  accessory.RemoveStatusRequest();
}

void PageControlTurnout::PageLeave() {
  LeaveFor(kPageMain);
}

}  // namespace zk
