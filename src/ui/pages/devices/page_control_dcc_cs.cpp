/*
 * Shows the DCC command station under control and routes the user away from it. PageLoad binds the
 * layout's widgets. PageDraw paints the fixed parts, the station's picture and its listed name.
 * PagePoll keeps the indicators and fault marker current, keeps the station's status request
 * registered, and turns a refused take-control flag into a message that leads to product
 * selection. Every exit goes through LeaveFor, which keeps the station held for its setup and
 * information pages and releases it for any other page.
 */
#include "ui/pages/devices/page_control_dcc_cs.h"

#include "devices/device_records.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/devices/device_page.h"
#include "ui/pages/devices/page_product_basic_setup.h"
#include "ui/pages/products/product_picture.h"

namespace zk {

namespace {
// Indexes into b_, the eight buttons from the layout; kSlot, kBattery and kFault are painted by
// the indicator helpers, not as plain buttons.
enum : std::size_t {
  kFrame = 0,
  kSlot = 1,
  kBattery = 2,
  kHelp = 3,
  kMain = 4,
  kBasicSetup = 5,
  kInformation = 6,
  kFault = 7,
};
enum : std::size_t { kTitle = 0, kName = 1 };

// The station's picture, and the area that chooses another product.
constexpr int kPictureY = 30;
// Bounds are strict: x from 41 to 279 and y from 31 to 119 choose another product, and a touch on
// an edge does not.
constexpr int kPictureLeft = 40, kPictureRight = 280, kPictureBottom = 120;
}  // namespace

void PageControlDccCs::PageLoad() {
  UseLayout("KE PageControlDccCs");
  LoadButtons(b_);
  LoadFields(f_);
  shownFault_ = -1;
}

void PageControlDccCs::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Control DCC CS");
  for (std::size_t i : {kBattery, kHelp, kMain, kBasicSetup, kInformation}) ui.DrawWidget(b_[i]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  // The marker follows on the next poll, also after help on a fault.
  shownFault_ = -1;
  const DccStationState& state = c_.Devices.DccStation.State;
  if (const int picture = ProductPictureFile(c_.Fs, state.PictureFile); picture >= 0) {
    c_.Draw.DrawImage(picture, kPictureY);
  }
  ProductRecord record;
  const bool listed =
      c_.Products.ProductListFindOfKind(PRODUCT_DCC_COMMAND_STATION, state.Address, record);
  // A station address missing from the product list leaves the name field blank.
  DrawFittedLabel(f_[kName], listed ? record.Name.data() : "");
}

void PageControlDccCs::PagePoll() {
  DccCommandStation& station = c_.Devices.DccStation;
  DccStationState& state = station.State;
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
  // This is registered on every poll while a station is current, so the status keeps coming after
  // a return from a sibling page.
  if (station.Current()) station.RegisterStatusRequest();
  state.OutputChanged = 0;
  DrawFaultMarker(c_.Ui, b_[kFault], state.FaultWord, shownFault_);
  // Storage-busy is checked first; with both flags set, only its message shows on this poll and
  // the bad-password flag waits for the next one.
  if ((state.ControlFlags & kDccStorageBusy) != 0) {
    state.ControlFlags &= static_cast<std::uint16_t>(~kDccStorageBusy);
    c_.Dialogs.Message("Take control denied - Storage in process.", kPageSelectProduct);
  } else if ((state.ControlFlags & kDccBadPassword) != 0) {
    state.ControlFlags &= static_cast<std::uint16_t>(~kDccBadPassword);
    c_.Dialogs.Message("Take control denied - Bad password!", kPageSelectProduct);
  }
}

void PageControlDccCs::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kMain])) return LeaveFor(kPageMain);
  if (Pressed(b_[kBasicSetup])) return OpenSetup();
  if (Pressed(b_[kInformation])) return LeaveFor(kPageDccCsInformation);
  if (Pressed(b_[kHelp])) return c_.RequestHelp("PageControlDccCs", kId);
  const TouchInput& touch = c_.Touch;
  // The picture area is tested only after every button, so a button lying over it wins.
  if (touch.TouchX > kPictureLeft && touch.TouchX < kPictureRight && touch.TouchY > kPictureY &&
      touch.TouchY < kPictureBottom) {
    c_.Selection.ChooseProduct(kSelectLastSelected, kPageMain);
    LeaveFor(kPageSelectProduct);
  }
}

// The basic setup page edits the station's own fields and returns here.
void PageControlDccCs::OpenSetup() {
  DccCommandStation& station = c_.Devices.DccStation;
  DccStationState& state = station.State;
  BasicSetupTarget target;
  target.kind = PRODUCT_DCC_COMMAND_STATION;
  target.address = state.Address;
  target.name = state.ProductName;
  target.picture = state.Item1Text;
  target.password = state.RetakePassword;
  target.responding = &state.Responding;
  target.link = &station;
  target.returnPage = kId;
  basicSetup_.Open(target);
  LeaveFor(kPageProductBasicSetup);
}

// The status request and the pages' hold on the station stay while the user
// moves among the station's own pages.
void PageControlDccCs::LeaveFor(PageId next) {
  c_.Pages.RequestedPage = next;
  // The basic setup and information pages still work with the station, so its status request and
  // hold are kept for them.
  if (next == kPageProductBasicSetup || next == kPageDccCsInformation) return;
  DccCommandStation& station = c_.Devices.DccStation;
  station.RemoveStatusRequest();
  station.Leave();
}

void PageControlDccCs::PageLeave() {
  // Any other exit releases the station and also sets the requested page to main.
  LeaveFor(kPageMain);
}

}  // namespace zk
