/*
 * Drives the selected locomotive slot from the touch screen and keeps the screen in step with it.
 * PageLoad lays out the eight function buttons and their lamps by arithmetic and takes any
 * user-load slider result. PageDraw paints the fixed parts and resets the shown values. Each
 * PagePoll finishes taking control, reads one button definition at a time from a radio locomotive,
 * and redraws only values that changed. Touches set functions through SetFunction, reverse the
 * link, and open the link, setup and information pages, where LeaveFor pairs the page request with
 * giving up the locomotive pages.
 */
#include "ui/pages/products/page_control_locomotive.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "products/button_definitions.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/devices/page_product_basic_setup.h"

namespace zk {

namespace {
enum : std::size_t {
  kDirection = 0,
  kButtonPage = 1,
  kBand = 2,
  kMain = 3,
  kInformation = 4,
  kSetup = 5,
  kLink = 6,
  kUnlink = 7,
  kFault = 8,
  kNoRole = 9,
  kSlot = 10,
  kBattery = 11,
  kHelp = 12,
  kDccBadge = 13,
  kLoadMeter = 14,
};
enum : std::size_t {
  kName = 0,
  kSpeed = 1,
  kLinkSize = 2,
  kTitle = 3,
  kDccAddress = 4,
  kPercent1 = 5,
  kPercent2 = 6,
};

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kForwardImage = 11, kReverseImage = 12;
constexpr std::uint16_t kPage0Image = 6, kPage8Image = 7;
constexpr std::uint16_t kLampOff = 23, kLampOn = 24;
// The user-load meter by quarter: 1-25, 26-50, 51-75, above.
constexpr std::array<std::uint16_t, 4> kLoadImages{3, 4, 5, 2};
// A fault word that only says "warning 0x0080" shows no fault.
constexpr std::uint16_t kFaultIgnored = 0x0080;
// The connecting bit that keeps the function buttons off until control is taken.
constexpr std::uint16_t kSlotStillConnecting = 0x0400;
// A bit of the options read from the module; Reverse drives the lights only while it is set.
constexpr std::uint8_t kLightsFollowDirection = 0x08;

// Function buttons are made here, not read: 60 x 40 in two rows of four,
// each with its lamp at the corner and its name over the picture's foot.
constexpr int kButtonWidth = 60, kButtonHeight = 40, kButtonStep = 65;
constexpr std::array<int, 2> kButtonRows{158, 200};
constexpr int kLampInset = 3, kLampWidth = 11, kLampHeight = 7;
constexpr int kNameRow = 26;

// The picture, centred across the screen, and the touch areas beside the widgets.
constexpr int kPictureTop = 68;
// Touch areas in screen pixels, both ends inclusive through Within.
constexpr int kPictureAreaLeft = 61, kPictureAreaRight = 259;
constexpr int kPictureAreaTop = 81, kPictureAreaBottom = 145;
constexpr int kDirectionAreaRight = 79, kDirectionAreaBottom = 27;

// PageLoad takes the user-load slider's result back by this ticket.
constexpr DialogTicket kUserLoadSlider{kPageControlLocomotive, 0};

bool Within(int v, int low, int high) {
  return v >= low && v <= high;
}

}  // namespace

void PageControlLocomotive::PageLoad() {
  UseLayout("KE PageControlLocomotive");
  LoadButtons(b_);
  LoadFields(f_);
  // The function page is kept between visits, and so is what its button says.
  b_[kButtonPage].ImageNumber = buttonPage_ == 0 ? kPage0Image : kPage8Image;
  for (int i = 0; i < kFunctionButtons; ++i) {
    Widget& button = buttons_[i];
    // Each button and lamp starts from a blank widget, so nothing from the layout or an earlier
    // visit survives.
    button = Widget{};
    // Rows of four: button i sits at x = 65 * (i % 4), y = kButtonRows[i / 4]; button 5 lands at
    // (65, 200) and its lamp at (68, 203).
    button.x = static_cast<std::int16_t>(kButtonStep * (i % 4));
    button.y = static_cast<std::int16_t>(kButtonRows[i / 4]);
    button.width = kButtonWidth;
    button.height = kButtonHeight;
    button.ImageSource = kImageSourceButtons;
    Widget& lamp = lamps_[i];
    lamp = Widget{};
    lamp.x = static_cast<std::int16_t>(button.x + kLampInset);
    lamp.y = static_cast<std::int16_t>(button.y + kLampInset);
    lamp.width = kLampWidth;
    lamp.height = kLampHeight;
    lamp.ImageSource = kImageSourceCommon;
    lamp.ImageNumber = kLampOff;
  }
  firstPoll_ = true;
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  // While the slot shows its connecting bit the function buttons stay off and no redraw is queued;
  // ControlJustTaken turns them on and queues the redraw once control is reported taken.
  if (selected != nullptr && (selected->SlotStatus & kSlotStillConnecting) != 0) {
    functionsEnabled_ = false;
  } else {
    linkRedraw_ = true;
    functionsRedraw_ = true;
  }
  // Values outside 0 to 100 are clamped before they fill the byte, so 130 is stored and sent as
  // 100.
  if (const DialogResult load = c_.Dialogs.Take(kUserLoadSlider);
      load.Accepted() && selected != nullptr) {
    LocomotiveSlot& slot = *c_.Control.SelectedLocomotive;
    slot.UserLoad = static_cast<std::uint8_t>(std::clamp(load.value, 0, 100));
    c_.Control.SendUserLoad(slot);
  }
}

void PageControlLocomotive::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  for (std::size_t i :
       {kButtonPage, kBand, kMain, kInformation, kSetup, kNoRole, kSlot, kBattery, kHelp}) {
    ui.DrawWidget(b_[i]);
  }
  ui.DrawLabel(f_[kTitle], "Control Locomotive");
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  // A fresh screen shows every value again.
  shownUserLoad_ = -1;
  shownPercent1_ = -1;
  shownPercent2_ = -1;

  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  ProductRecord record;
  // Without a selected slot or its product record the picture, name and DCC address stay blank.
  if (selected == nullptr || !c_.Products.ProductListFind(selected->SlotAddress, record)) return;
  if (const int picture = c_.Fs.FsFindFile(record.PictureName.data()); picture >= 0) {
    c_.Draw.DrawImage(picture, kPictureTop);
  }
  ui.DrawLabel(f_[kName], record.Name.data());
  // Only a DCC locomotive gets the badge and its slot address in decimal, so address 3 shows "3".
  if (record.Kind == PRODUCT_DCC_LOCOMOTIVE) {
    ui.DrawWidget(b_[kDccBadge]);
    std::array<char, 12> address{};
    std::snprintf(address.data(), address.size(), "%u",
                  static_cast<unsigned>(selected->SlotAddress));
    ui.DrawLabel(f_[kDccAddress], address.data());
  }
}

// ---- Poll -----------------------------------------------------------------

void PageControlLocomotive::PagePoll() {
  // Without a locomotive the message that says why is on its way.
  LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  if (selected == nullptr) return;
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);

  // Taking control comes first, so the redraw flags it sets are served by this same poll.
  if ((selected->SlotStatus & kSlotControlTaken) != 0) ControlJustTaken(*selected);
  if (linkRedraw_) DrawLink(*selected);
  // Speed and fault are forgotten on the first poll after a load, so both are drawn once whatever
  // their values.
  if (firstPoll_) {
    firstPoll_ = false;
    shownFaultWord_ = -1;
    shownSpeed_ = -1;
  }
  if (functionsRedraw_) {
    functionsRedraw_ = false;
    DrawFunctionButtons(*selected);
    DrawDirection(*selected);
  }
  DrawSpeed();
  DrawStatus(*selected);
  DrawFault(*selected);
  ReadButtonsStep();
  // Clearing the arrival bit acknowledges the definition; the eight buttons are then redrawn with
  // it.
  if ((selected->SlotStatus & kSlotButtonArrived) != 0) {
    selected->SlotStatus &= static_cast<std::uint16_t>(~kSlotButtonArrived);
    DrawFunctionButtons(*selected);
  }
  DrawUserLoad(*selected);
}

// The buttons come from the file when it holds this locomotive's current
// version; otherwise a radio locomotive is asked for all sixteen.
void PageControlLocomotive::ControlJustTaken(LocomotiveSlot& selected) {
  // Clearing the bit makes this run once per report of control taken.
  selected.SlotStatus &= static_cast<std::uint16_t>(~kSlotControlTaken);
  functionsRedraw_ = true;
  functionsEnabled_ = true;
  LoadUserButtons(selected);
  if (!selected.IsDcc()) {
    // The options are zeroed before the read, so until the module answers Reverse treats the
    // lights as not following the direction.
    c_.Control.LocomotiveConfiguration.Options = 0;
    c_.Control.ReadLocomotiveOptions();
  }
}

void PageControlLocomotive::LoadUserButtons(const LocomotiveSlot& selected) {
  // A reading left unfinished for another locomotive ends here either way.
  readPosition_ = kNotReading;
  ButtonDefinitions& table = c_.Control.ButtonDefinitions;
  // A file for this slot address and the current button setup version fills the table and ends
  // here, with no reading.
  if (UserButtonsFile::Load(c_.Fs, selected.SlotAddress, c_.Control.ButtonSetupVersion, table)) {
    return;
  }
  // Otherwise every definition is blanked, so no other locomotive's buttons show; a DCC locomotive
  // keeps them blank, a radio one starts reading at definition 0.
  for (ButtonDefinition& definition : table) definition.ButtonType = kButtonNone;
  if (!selected.IsDcc()) readPosition_ = 0;
}

void PageControlLocomotive::ReadButtonsStep() {
  if (!ReadingButtons()) return;
  // While ReadButtonDefinition reports false the same position is tried again on the next poll.
  if (!c_.Control.ReadButtonDefinition(readPosition_)) return;
  // Positions run 0 to 15; the step from 15 reaches kNotReading, which ends ReadingButtons and
  // reaches the message below once.
  if (++readPosition_ < kNotReading) return;
  // The next save on the setup page keeps what was read in the file.
  c_.Control.ButtonSetupChanged = true;
  c_.Dialogs.Message(
      "Button setup changed. Go to Adjustments (Round button on the left) and press Save.",
      kPageControlLocomotive);
}

// ---- Drawing --------------------------------------------------------------

void PageControlLocomotive::DrawLink(const LocomotiveSlot& selected) {
  linkRedraw_ = false;
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kLink]);
  const int size = c_.Control.LinkSize(selected);
  // A size of 0 means no link: the size label is cleared to its own background and the unlink
  // button blanked.
  if (size > 0) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "MU=%d", size);
    ui.DrawLabel(f_[kLinkSize], text.data());
    ui.DrawWidget(b_[kUnlink]);
  } else {
    ui.FillWidget(f_[kLinkSize], f_[kLinkSize].background);
    ui.FillWidget(b_[kUnlink], kWhite);
  }
}

void PageControlLocomotive::DrawFunctionButton(int i, const LocomotiveSlot& selected) {
  // Buttons show functions buttonPage_ to buttonPage_ + 7; with the page at 8, button 2 is
  // function 10 and its lamp reads bit 10 of Functions.
  const int function = buttonPage_ + i;
  const ButtonDefinition& definition = c_.Control.ButtonDefinitions[function];
  Widgets& ui = c_.Ui;
  // A button without a definition is blanked and gets no lamp or name.
  if (definition.ButtonType == kButtonNone) {
    ui.FillWidget(buttons_[i], kWhite);
    return;
  }
  buttons_[i].ImageNumber = definition.ButtonIcon;
  ui.DrawWidget(buttons_[i]);
  lamps_[i].ImageNumber = (selected.Functions >> function) & 1 ? kLampOn : kLampOff;
  ui.DrawWidget(lamps_[i]);
  c_.Draw.SetCurrentColour(kWhite);
  // The name is drawn kNameRow pixels below the button's top, centred across its width.
  c_.Draw.DrawText(kFontSmall, buttons_[i].x, buttons_[i].y + kNameRow,
                   definition.ButtonName.data(), kButtonWidth, TextCentred);
}

void PageControlLocomotive::DrawFunctionButtons(const LocomotiveSlot& selected) {
  for (int i = 0; i < kFunctionButtons; ++i) DrawFunctionButton(i, selected);
}

void PageControlLocomotive::DrawDirection(const LocomotiveSlot& selected) {
  b_[kDirection].ImageNumber = (selected.Direction & 1) != 0 ? kForwardImage : kReverseImage;
  c_.Ui.DrawWidget(b_[kDirection]);
}

void PageControlLocomotive::DrawSpeed() {
  const std::int32_t* speed = c_.KnobTarget;
  // The knob may drive nothing, and a value equal to the one shown draws nothing.
  if (speed == nullptr || *speed == shownSpeed_) return;
  shownSpeed_ = *speed;
  std::array<char, 16> text{};
  // The speed is held in tenths of a percent: 457 shows "45.7%".
  std::snprintf(text.data(), text.size(), "%d.%d%%", static_cast<int>(shownSpeed_ / 10),
                static_cast<int>(shownSpeed_ % 10));
  c_.Ui.DrawLabel(f_[kSpeed], text.data());
}

// The status is what the selected locomotive last reported with a PING. A
// DCC locomotive reports none: the status left by a radio locomotive driven
// before is not its own.
const LocomotiveStatus& PageControlLocomotive::Status(const LocomotiveSlot& selected) const {
  // A zeroed status shared by all DCC slots, so their percentages and fault compare against zeros.
  static constexpr LocomotiveStatus kNoReport{};
  return selected.IsDcc() ? kNoReport : c_.Control.LocomotiveStatus;
}

void PageControlLocomotive::DrawStatus(const LocomotiveSlot& selected) {
  const LocomotiveStatus& status = Status(selected);
  std::array<char, 16> text{};
  // The shown values are -1 after PageDraw, so both labels are drawn on the next poll.
  if (status.StatusPercent1 != shownPercent1_) {
    shownPercent1_ = status.StatusPercent1;
    std::snprintf(text.data(), text.size(), "%d%%", shownPercent1_);
    c_.Ui.DrawLabel(f_[kPercent1], text.data());
  }
  if (status.StatusPercent2 != shownPercent2_) {
    shownPercent2_ = status.StatusPercent2;
    text[0] = '\0';
    // A second percentage of 0 draws an empty label rather than "0%".
    if (shownPercent2_ != 0) std::snprintf(text.data(), text.size(), "%d%%", shownPercent2_);
    c_.Ui.DrawLabel(f_[kPercent2], text.data());
  }
}

void PageControlLocomotive::DrawFault(const LocomotiveSlot& selected) {
  const std::uint16_t fault = Status(selected).FaultWord;
  if (fault == shownFaultWord_) return;
  shownFaultWord_ = fault;
  // A word of 0x0080 alone blanks the fault button; 0x0081 draws it.
  if ((fault & ~kFaultIgnored) != 0) {
    c_.Ui.DrawWidget(b_[kFault]);
  } else {
    c_.Ui.FillWidget(b_[kFault], kWhite);
  }
}

void PageControlLocomotive::DrawUserLoad(const LocomotiveSlot& selected) {
  if (selected.UserLoad == shownUserLoad_) return;
  shownUserLoad_ = selected.UserLoad;
  // A load of 0 blanks the meter instead of picking a quarter.
  if (shownUserLoad_ == 0) {
    c_.Ui.FillWidget(b_[kLoadMeter], kWhite);
    return;
  }
  // Loads 1-25 give index 0, 26-50 give 1, 51-75 give 2; 60 gives 59 / 25 = 2, and the min keeps
  // anything above 100 at 3.
  const std::size_t quarter = std::min<std::size_t>((shownUserLoad_ - 1) / 25, 3);
  b_[kLoadMeter].ImageNumber = kLoadImages[quarter];
  c_.Ui.DrawWidget(b_[kLoadMeter]);
}

// ---- Touch ----------------------------------------------------------------

int PageControlLocomotive::FunctionButtonAt(int x, int y) const {
  for (int i = 0; i < kFunctionButtons; ++i) {
    // The first button in index order that contains the point wins; -1 means none.
    if (Widgets::WidgetHit(&buttons_[i], x, y)) return i;
  }
  return -1;
}

void PageControlLocomotive::PageTouch() {
  LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  if (selected == nullptr) return;
  // A touch state of 1 only reaches FunctionReleased, and only while the functions are enabled.
  if (c_.Touch.TouchState == 1) {
    if (functionsEnabled_) FunctionReleased(*selected);
    return;
  }
  if (!IsPress()) return;
  // A press switches the functions off again if the slot shows its connecting bit.
  if ((selected->SlotStatus & kSlotStillConnecting) != 0) functionsEnabled_ = false;
  const int x = c_.Touch.TouchX, y = c_.Touch.TouchY;
  if (functionsEnabled_) {
    if (const int i = FunctionButtonAt(x, y); i >= 0) FunctionPressed(i, *selected);
    // The arrow or the screen's top-left corner area reverses.
    if (Pressed(b_[kDirection]) ||
        (Within(x, 1, kDirectionAreaRight) && Within(y, 1, kDirectionAreaBottom))) {
      Reverse(*selected);
    }
    // While definitions are being read, link, unlink and setup are ignored; the returns end the
    // touch once a page has been requested.
    if (!ReadingButtons()) {
      if (Pressed(b_[kLink])) return LinkPressed(*selected);
      // Unlink does not return, so setup is still checked on the same press.
      if (Pressed(b_[kUnlink])) UnlinkPressed(*selected);
      if (Pressed(b_[kSetup])) return SetupPressed(*selected);
    }
    if (Pressed(b_[kButtonPage])) {
      // The page toggles between 0 and 8, and its button and all eight function buttons are
      // redrawn at once instead of on the next poll.
      buttonPage_ = buttonPage_ == 0 ? 8 : 0;
      b_[kButtonPage].ImageNumber = buttonPage_ == 0 ? kPage0Image : kPage8Image;
      c_.Ui.DrawWidget(b_[kButtonPage]);
      DrawFunctionButtons(*selected);
    }
    if ((!ReadingButtons() && Pressed(b_[kInformation])) ||
        (Pressed(b_[kFault]) && Status(*selected).FaultWord != 0)) {
      return LeaveFor(kPageLocomotiveInformation);
    }
  }
  // The picture area, main and help answer whether or not the functions are enabled.
  if (Within(x, kPictureAreaLeft, kPictureAreaRight) &&
      Within(y, kPictureAreaTop, kPictureAreaBottom)) {
    return ChooseAnotherLocomotive();
  }
  if (Pressed(b_[kMain])) return LeaveFor(kPageMain);
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageControlLocomotive", kPageControlLocomotive);
}

void PageControlLocomotive::FunctionPressed(int i, LocomotiveSlot& selected) {
  const int function = buttonPage_ + i;
  const ButtonDefinition& definition = c_.Control.ButtonDefinitions[function];
  if (definition.ButtonType == kButtonNone) return;
  // An action button set to kActionSetLoad opens the user-load slider at the current load instead
  // of switching a function; its result comes back through kUserLoadSlider when this page loads
  // again.
  if (definition.ButtonType == kButtonAction && definition.ButtonParameter3 == kActionSetLoad) {
    SliderRequest request;
    CopyText(request.title, "User Load");
    CopyText(request.unit, "%");
    request.minimum = 0;
    request.maximum = 100;
    request.scale = 100;
    request.value = selected.UserLoad;
    request.extraImages = {6, 10};
    request.returnPage = kPageControlLocomotive;
    c_.Dialogs.Slide(kUserLoadSlider, request);
    return;
  }
  // A momentary button always switches on at the press; any other toggles its current bit.
  const bool on = (selected.Functions >> function) & 1;
  SetFunction(selected, function, definition.Momentary != 0 || !on);
  DrawFunctionButton(i, selected);
}

// A held momentary button ends when the finger lifts; the others repeat
// their state, so a command lost in the air is made good.
void PageControlLocomotive::FunctionReleased(LocomotiveSlot& selected) {
  // Lifting outside every function button does nothing.
  const int i = FunctionButtonAt(c_.Touch.TouchX, c_.Touch.TouchY);
  if (i < 0) return;
  const int function = buttonPage_ + i;
  const ButtonDefinition& definition = c_.Control.ButtonDefinitions[function];
  if (definition.ButtonType == kButtonNone) return;
  if (definition.Momentary != 0) {
    SetFunction(selected, function, false);
    DrawFunctionButton(i, selected);
  } else {
    c_.Control.SendFunction(selected, function);
  }
}

void PageControlLocomotive::SetFunction(LocomotiveSlot& selected, int function, bool on) {
  // Functions run 0 to 15, so the bit fits the 16-bit word; the slot is changed before the command
  // is sent.
  const auto bit = static_cast<std::uint16_t>(1u << function);
  selected.Functions = on ? static_cast<std::uint16_t>(selected.Functions | bit)
                          : static_cast<std::uint16_t>(selected.Functions & ~bit);
  c_.Control.SendFunction(selected, function);
}

// With lights that follow the direction, the front lights burn going
// forward and the back lights going back.
void PageControlLocomotive::Reverse(LocomotiveSlot& selected) {
  c_.Control.ReverseLink();
  // The direction is read back from the slot after ReverseLink has changed it.
  DrawDirection(selected);
  if ((c_.Control.LocomotiveConfiguration.Options & kLightsFollowDirection) == 0) return;
  const bool forward = (selected.Direction & 1) != 0;
  // Every light definition in the table follows, not only the eight shown: going forward the
  // front-light icon goes on and the back-light off, going back the opposite.
  for (int function = 0; function < static_cast<int>(kButtonDefinitions); ++function) {
    const ButtonDefinition& definition = c_.Control.ButtonDefinitions[function];
    if (definition.ButtonType != kButtonLight) continue;
    if (definition.ButtonIcon == kFrontLightIcon) SetFunction(selected, function, forward);
    if (definition.ButtonIcon == kBackLightIcon) SetFunction(selected, function, !forward);
  }
  DrawFunctionButtons(selected);
}

void PageControlLocomotive::LinkPressed(LocomotiveSlot& selected) {
  // With a link the button shows it; without one it starts picking the next locomotive to join.
  if (c_.Control.LinkSize(selected) > 0) return LeaveFor(kPageViewLinkedLocomotives);
  c_.Selection.ChooseProduct(kSelectLocomotive, kPageMain);
  c_.Control.StartLink();
  c_.Pages.RequestedPage = kPageSelectProduct;
}

// A link comes apart only standing still.
void PageControlLocomotive::UnlinkPressed(LocomotiveSlot& selected) {
  if (c_.Control.LinkSize(selected) == 0) return;
  // The lead's speed decides, not this slot's; the control sequence is set idle before the refusal
  // is shown.
  if (c_.Control.LinkLead(selected)->Speed > 0) {
    c_.Control.ControlSequence = CONTROL_IDLE;
    c_.Dialogs.Message("Speed must be zero!", kPageControlLocomotive);
    return;
  }
  c_.Control.UnlinkByCommand();
  linkRedraw_ = true;
  // After the unlink the knob drives this slot's speed from 0.
  selected.Speed = 0;
  c_.KnobTarget = &selected.Speed;
}

// A DCC locomotive has no settings of its own to read: the basic setup page
// edits its name and picture in the product list.
void PageControlLocomotive::SetupPressed(const LocomotiveSlot& selected) {
  // A radio locomotive goes to its setup page at once.
  if (!selected.IsDcc()) return LeaveFor(kPageLocomotiveSetup);
  ProductRecord record;
  // A DCC locomotive without a product record opens nothing.
  if (!c_.Products.ProductListFind(selected.SlotAddress, record)) return;
  // The record and this page's id are handed to the basic setup page before it is requested.
  basicSetup_.OpenDccLocomotive(record, kId);
  LeaveFor(kPageProductBasicSetup);
}

void PageControlLocomotive::ChooseAnotherLocomotive() {
  c_.Selection.ChooseLocomotive(kPageMain, c_.Products);
  LeaveFor(kPageSelectProduct);
}

// The locomotive stays ours only while the user stays with its pages.
void PageControlLocomotive::LeaveFor(PageId page) {
  c_.Pages.RequestedPage = page;
  c_.Control.LeaveLocomotivePages();
}

}  // namespace zk
