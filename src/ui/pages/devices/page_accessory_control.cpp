/*
 * Runs the control page of the selected accessory, whose kind is read from the product list on
 * load. Kind 1 is a locomotive module running the accessory program: each accessor then reads the
 * product-control state, and otherwise the accessory device's. The poll builds the screen's
 * buttons once the name-arrived mark appears, then follows the output-word mark to redraw the
 * lamps. Touches set or toggle bits of outputs_ and send the word, and a release clears the
 * momentary bits. LeaveFor keeps the product under control only when the next page is one of its
 * side pages.
 */
#include "ui/pages/devices/page_accessory_control.h"

#include "devices/device_records.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/devices/device_page.h"
#include "ui/pages/devices/page_product_basic_setup.h"
#include "ui/pages/devices/page_turnout_information.h"
#include "ui/pages/products/page_locomotive_information.h"
#include "ui/pages/products/page_locomotive_setup.h"

namespace zk {

namespace {
// Indices into b_, the buttons loaded from the page's layout.
enum : std::size_t {
  kFrame = 0,
  kLink = 1,
  kBattery = 2,
  kHelp = 3,
  kSetup = 4,
  kFault = 5,
  kInformation = 6,
  kMain = 7,
};
enum : std::size_t { kTitle = 0, kProductName = 1 };

constexpr std::uint16_t kWhite = 0xFFFF;
// Lamp pictures in the common image source.
constexpr std::uint16_t kLampOff = 23, kLampOn = 24;
// Screen buttons are made here from the screen file: 60 x 40 pictures of
// "KE Buttons" with a lamp at the corner and the name over the foot.
constexpr std::int16_t kButtonWidth = 60, kButtonHeight = 40;
// Each lamp sits 2 pixels in from its button's top-left corner.
constexpr std::int16_t kLampInset = 2, kLampWidth = 11, kLampHeight = 7;
constexpr int kNameRow = 26;
// Both kinds of product mark the screen items' arrival with the same bits.
static_assert(kAccessoryNameArrived == kLocoScreenNameArrived &&
              kAccessoryOutputWordArrived == kLocoOutputWordArrived);

// The product's picture, and the area around it that chooses another product.
constexpr int kPictureTop = 68;
// Bounds are exclusive: a touch at x = 60 or y = 146 is outside the area.
constexpr int kPictureAreaLeft = 60, kPictureAreaRight = 260;
constexpr int kPictureAreaTop = 80, kPictureAreaBottom = 146;

// Models of accessory module with a master sound volume.
bool HasSoundVolume(std::string_view model) {
  return model == "XT-1S" || model == "XT-2S";
}
}  // namespace

void PageAccessoryControl::PageLoad() {
  UseLayout("KE PageAccessoryControl");
  LoadButtons(b_);
  LoadFields(f_);
  ProductRecord record;
  // An unlisted address gives kind 0, so the page treats the product as an accessory module.
  kind_ = c_.Products.ProductListFind(c_.Selection.AccessoryAddress, record) ? record.Kind : 0;
  screen_ = {};
  screenBuilt_ = false;
  outputs_ = 0;
  // -1 never equals a reading, so the next poll draws the fault and link symbols.
  shownFault_ = -1;
  shownResponding_ = -1;
  // A locomotive module was kept in contact when it was chosen.
  if (Locomotive()) return c_.Control.ReadAccessoryScreen();
  // LeaveFor undoes the in-use flag and the status request set here when the user leaves the
  // product's pages.
  AccessoryControl& accessory = c_.Devices.Accessory;
  accessory.State.ControlFlags |= kAccessoryPageInUse;
  accessory.ReadScreen();
  accessory.RegisterStatusRequest();
}

std::uint8_t PageAccessoryControl::Responding() const {
  if (!Locomotive()) return c_.Devices.Accessory.State.Responding;
  const LocomotiveSlot* slot = c_.Control.SelectedLocomotive;
  return slot != nullptr ? slot->Responding : 0;
}

std::uint16_t PageAccessoryControl::FaultWord() const {
  return Locomotive() ? c_.Control.LocomotiveStatus.FaultWord
                      : c_.Devices.Accessory.State.FaultWord;
}

std::uint16_t& PageAccessoryControl::ScreenMarks() {
  // Returns a reference, so PagePoll can clear the output-word mark in whichever state holds it.
  return Locomotive() ? c_.Control.AccessoryScreenMarks : c_.Devices.Accessory.State.DataMarks;
}

const char* PageAccessoryControl::ScreenFileName() const {
  return Locomotive() ? c_.Control.LocomotiveConfiguration.AccessoryScreen.data()
                      : c_.Devices.Accessory.State.ScreenFileName.data();
}

std::uint16_t PageAccessoryControl::ReportedOutputs() const {
  return Locomotive() ? c_.Control.AccessoryOutputWord : c_.Devices.Accessory.State.OutputWord;
}

void PageAccessoryControl::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Control Accessory");
  for (std::size_t i : {kBattery, kHelp, kSetup, kInformation, kMain}) ui.DrawWidget(b_[i]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  // The screen was just cleared, so the caches are reset to make the next poll redraw both
  // symbols.
  shownFault_ = -1;
  shownResponding_ = -1;
  DrawScreen();
}

// The picture and name, then the screen's buttons once its file is known.
void PageAccessoryControl::DrawScreen() {
  ProductRecord record;
  const bool listed = c_.Products.ProductListFind(c_.Selection.AccessoryAddress, record);
  const AccessoryState& state = c_.Devices.Accessory.State;
  const char* picture = record.PictureName.data();
  // An unlisted product gets an empty name. For an accessory module, the picture and name it
  // reported replace the record's.
  const char* name = listed ? record.Name.data() : "";
  if (!Locomotive()) {
    if (state.PictureName[0] != '\0') picture = state.PictureName.data();
    if (state.ProductName[0] != '\0') name = state.ProductName.data();
  }
  if (const int index = c_.Fs.FsFindFile(picture); index >= 0) {
    c_.Draw.DrawImage(index, kPictureTop);
  }
  DrawFittedLabel(f_[kProductName], name);
  // Until PagePoll loads the screen file, only the picture and the name are shown.
  if (!screenBuilt_) return;
  for (std::size_t n = 0; n < screen_.count; ++n) {
    const ScreenButton& source = screen_.buttons[n];
    Widget& button = buttons_[n];
    button = Widget{};
    button.x = source.x;
    button.y = source.y;
    button.width = kButtonWidth;
    button.height = kButtonHeight;
    button.ImageSource = kImageSourceButtons;
    button.ImageNumber = source.image;
    c_.Ui.DrawWidget(button);
    c_.Draw.SetCurrentColour(kWhite);
    c_.Draw.DrawText(kFontSmall, source.x, source.y + kNameRow, source.name.data(), kButtonWidth,
                     TextCentred);
  }
  DrawLamps();
}

void PageAccessoryControl::DrawLamps() {
  Widget lamp;
  lamp.width = kLampWidth;
  lamp.height = kLampHeight;
  lamp.ImageSource = kImageSourceCommon;
  for (std::size_t n = 0; n < screen_.count; ++n) {
    lamp.x = static_cast<std::int16_t>(buttons_[n].x + kLampInset);
    lamp.y = static_cast<std::int16_t>(buttons_[n].y + kLampInset);
    // Button n shows bit n: with outputs_ at 0x0005, the lamps of buttons 0 and 2 are on.
    lamp.ImageNumber = ((outputs_ >> n) & 1u) != 0 ? kLampOn : kLampOff;
    c_.Ui.DrawWidget(lamp);
  }
}

void PageAccessoryControl::PagePoll() {
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  DrawLinkIndicator(ui, b_[kLink], Responding(), shownResponding_);
  std::uint16_t& marks = ScreenMarks();
  // The name mark is not cleared here, so screenBuilt_ keeps the file from loading again on later
  // polls.
  if (!screenBuilt_ && (marks & kAccessoryNameArrived) != 0) {
    screen_ = LoadAccessoryScreen(c_.Fs, ScreenFileName());
    screenBuilt_ = true;
    DrawScreen();
  }
  const std::uint16_t fault = FaultWord();
  // The same change-only drawing as DrawFaultMarker, against the page's own cache.
  if (fault != shownFault_) {
    shownFault_ = fault;
    if (fault != 0) {
      ui.DrawWidget(b_[kFault]);
    } else {
      ui.FillWidget(b_[kFault], kWhite);
    }
  }
  // The mark is cleared once read, so the next report raises it again. outputs_ follows it even
  // before the screen is built.
  if ((marks & kAccessoryOutputWordArrived) != 0) {
    marks &= static_cast<std::uint16_t>(~kAccessoryOutputWordArrived);
    outputs_ = ReportedOutputs();
    if (screenBuilt_) DrawLamps();
  }
  AccessoryState& state = c_.Devices.Accessory.State;
  // Only an accessory module reports a bad password. The flag is cleared so the message appears
  // once, with kPageSelectProduct given as its page.
  if (!Locomotive() && (state.ControlFlags & kAccessoryBadPassword) != 0) {
    state.ControlFlags &= static_cast<std::uint16_t>(~kAccessoryBadPassword);
    c_.Dialogs.Message("Take control denied - Bad password!", kPageSelectProduct);
  }
}

void PageAccessoryControl::PageTouch() {
  if (!IsPress()) return Released();
  // Screen buttons are checked first, and only once built, so they win over the fixed buttons
  // where the two overlap.
  for (std::size_t n = 0; n < screen_.count && screenBuilt_; ++n) {
    if (Pressed(buttons_[n])) return ButtonPressed(n);
  }
  const int x = c_.Touch.TouchX, y = c_.Touch.TouchY;
  if (x > kPictureAreaLeft && x < kPictureAreaRight && y > kPictureAreaTop &&
      y < kPictureAreaBottom) {
    // Product selection is not one of the side pages, so LeaveFor also ends control of this
    // product.
    c_.Selection.ChooseProduct(kSelectLastSelected, kId);
    return LeaveFor(kPageSelectProduct);
  }
  if (Pressed(b_[kSetup])) return OpenSetup();
  // The fault marker acts as the information button only while a fault is reported.
  if (Pressed(b_[kInformation]) || (Pressed(b_[kFault]) && FaultWord() != 0)) {
    return OpenInformation();
  }
  if (Pressed(b_[kHelp])) return c_.RequestHelp("PageAccessoryControl", kId);
  if (Pressed(b_[kMain])) LeaveFor(kPageMain);
}

void PageAccessoryControl::ButtonPressed(std::size_t n) {
  // Button n drives bit n: button 3 gives 0x0008.
  const auto bit = static_cast<std::uint16_t>(1u << n);
  // A momentary button only sets its bit, and Released clears it; the other buttons toggle their
  // bit.
  if (screen_.buttons[n].behaviour == kScreenMomentary) {
    outputs_ |= bit;
  } else {
    outputs_ ^= bit;
  }
  SendOutputs();
  DrawLamps();
}

// Letting go anywhere ends every momentary output that is on.
void PageAccessoryControl::Released() {
  // Builds a mask of every momentary button. With buttons 0 and 2 momentary, held is 0x0005, and
  // outputs 0x0007 become 0x0002.
  std::uint16_t held = 0;
  for (std::size_t n = 0; n < screen_.count; ++n) {
    if (screen_.buttons[n].behaviour == kScreenMomentary)
      held |= static_cast<std::uint16_t>(1u << n);
  }
  // Nothing is sent when no momentary output is on, so ordinary releases stay silent.
  if ((outputs_ & held) == 0) return;
  outputs_ &= static_cast<std::uint16_t>(~held);
  SendOutputs();
  DrawLamps();
}

void PageAccessoryControl::SendOutputs() {
  if (Locomotive()) return c_.Control.SendAccessoryOutputs(outputs_);
  c_.Devices.Accessory.SendOutputWord(outputs_);
}

void PageAccessoryControl::OpenSetup() {
  if (Locomotive()) {
    pages_.locomotiveSetup.ReturnPage = kId;
    return LeaveFor(kPageLocomotiveSetup);
  }
  ProductRecord record;
  AccessoryState& state = c_.Devices.Accessory.State;
  // An accessory missing from the product list gets no setup page, and the press does nothing.
  if (!c_.Products.ProductListFind(state.Address, record)) return;
  BasicSetupTarget target;
  target.kind = PRODUCT_ACCESSORY_MODULE;
  target.flags = kSetupPictureChoice;
  if (HasSoundVolume(record.ModelText())) target.flags |= kSetupVolumeOffered;
  target.address = state.Address;
  target.name = state.ProductName;
  target.picture = state.PictureName;
  target.password = state.Password;
  // The setup page gets pointers to the accessory's live responding flag and link.
  target.responding = &state.Responding;
  target.link = &c_.Devices.Accessory;
  target.returnPage = kId;
  pages_.basicSetup.Open(target);
  LeaveFor(kPageProductBasicSetup);
}

void PageAccessoryControl::OpenInformation() {
  if (Locomotive()) {
    pages_.locomotiveInformation.ReturnPage = kId;
    return LeaveFor(kPageLocomotiveInformation);
  }
  pages_.information.Open(kId);
  LeaveFor(kPageTurnoutInformation);
}

// The product stays under control while the user stays with its pages.
void PageAccessoryControl::LeaveFor(PageId next) {
  // The request is set first, so the side-page check below only decides whether to release the
  // product.
  c_.Pages.RequestedPage = next;
  for (PageId own : {kPageLocomotiveInformation, kPageLocomotiveSetup, kPageTurnoutInformation,
                     kPageProductBasicSetup}) {
    if (next == own) return;
  }
  if (Locomotive()) return c_.Control.LeaveLocomotivePages();
  AccessoryControl& accessory = c_.Devices.Accessory;
  accessory.State.ControlFlags &= static_cast<std::uint16_t>(~kAccessoryPageInUse);
  accessory.RemoveStatusRequest();
}

void PageAccessoryControl::PageLeave() {
  // The page already requested is passed back in, so rewriting it changes nothing and only the
  // release step of LeaveFor has effect.
  LeaveFor(static_cast<PageId>(c_.Pages.RequestedPage));
}

}  // namespace zk
