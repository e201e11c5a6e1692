/*
 * Shows the product list as a grid of pictures and either hands the chosen product back to the
 * page that opened the selection or starts controlling it. The shared ProductSelection in the
 * context carries the purpose, screen number, flags, tile addresses and return page between this
 * page and others. DrawList asks it to fill the tiles for the current screen and then draws each
 * one. Next and previous touches move the selection's screen and redraw, while a tile touch goes
 * through TileChosen, which records the address, handles a removal pick or dispatches by purpose.
 * PagePoll keeps the title's link position and the finish-link button in step with the product
 * control.
 */
#include "ui/pages/products/page_select_product.h"

#include <cstdio>

#include "core/bytes.h"
#include "core/controller_configuration.h"
#include "core/controller_identity.h"
#include "devices/device_records.h"
#include "products/product_control.h"
#include "products/product_selection.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/products/product_picture.h"

namespace zk {

namespace {
// Positions of the buttons in b_; kNext, kPrevious, kKnobList and kFinishLink are drawn or blanked
// as the selection and control state change, while PageDraw draws kBack and kHelp outright.
enum : std::size_t {
  kFinishLink = 0,
  kNext = 1,
  kBack = 2,
  kPrevious = 3,
  kTitleBand = 4,
  kBattery = 5,
  kHelp = 6,
  kKnobList = 7,
};
// f_ holds the title at 0 and one name label per tile after it, so tile i's name is f_[i + 1].
constexpr std::size_t kTitle = 0;

// Tiles sit two to a row, each 160 by 60 pixels, with rows going down from y 24.
constexpr int kTileWidth = 160, kTileHeight = 60;
constexpr int kListTop = 24, kListHeight = 180;
constexpr const char* kOwnPicture = "DA-1";
constexpr const char* kNoSlotText = "Maximum number of locomotives are in use.";

int TileX(int i) {
  return (i % 2) * kTileWidth;
}
// Tile 3, for example, is at x 160 and y 24 + 1 * 60 = 84.
int TileY(int i) {
  return kListTop + (i / 2) * kTileHeight;
}

bool InTile(int i, int x, int y) {
  return x > TileX(i) && x < TileX(i) + kTileWidth - 1 && y > TileY(i) &&
         y < TileY(i) + kTileHeight - 1;
}

// Any purpose without a case here, the locomotive purpose included, reads "Select Product", though
// DrawList gives locomotives a paged title of its own.
const char* PurposeTitle(std::uint8_t purpose) {
  switch (purpose) {
    case kSelectTurnout:
      return "Select Turnout";
    case kSelectAccessory:
      return "Select Accessory";
    case kSelectRepeater:
      return "Select Repeater";
    case kSelectLastSelected:
      return "Last Selected Products";
    default:
      return "Select Product";
  }
}
}  // namespace

// Each load starts on the first screen and clears the remembered link position and finish state,
// so PagePoll draws both afresh.
void PageSelectProduct::PageLoad() {
  UseLayout("KE PageSelectProduct");
  LoadButtons(b_);
  LoadFields(f_);
  ProductSelection& s = c_.Selection;
  s.Screen = 0;
  // Only the more and earlier bits are cleared, and every other selection flag survives the load.
  s.Flags &= static_cast<std::uint16_t>(~(kSelectionMore | kSelectionEarlier));
  shownLinkPosition_ = 0;
  finishShown_ = false;
}

void PageSelectProduct::PageDraw() {
  ClearScreen();
  // The paging, knob-list and finish buttons are left to DrawList and PagePoll, which draw them
  // only when they apply.
  for (std::size_t i : {kBack, kHelp}) c_.Ui.DrawWidget(b_[i]);
  DrawList(false);
}

// Redrawing the band first erases the previous title, which matters when PagePoll replaces the
// title text in place.
void PageSelectProduct::DrawTitle(const char* text) {
  c_.Ui.DrawWidget(b_[kTitleBand]);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  DrawFittedLabel(f_[kTitle], text);
}

// Hidden buttons are painted over rather than just left undrawn, so a button shown earlier
// disappears when the state changes.
void PageSelectProduct::ShowIf(bool shown, const Widget& w) {
  if (shown) {
    c_.Ui.DrawWidget(w);
  } else {
    c_.Ui.FillWidget(w, 0xFFFF);
  }
}

void PageSelectProduct::DrawList(bool clearList) {
  ProductSelection& s = c_.Selection;
  const bool lastSelectedView = (s.Flags & kSelectionShowLastSelected) != 0;
  OwnTile own;
  own.address = c_.Hardware.address;
  own.shown = c_.Fs.FsFindFile(kOwnPicture) >= 0;
  // The selection fills its tile addresses for the current screen before any are drawn; own gives
  // it the controller's address and whether its picture exists.
  s.FillScreen(c_.Products, own);

  std::array<char, 48> title{};
  if (lastSelectedView) {
    CopyText(title, PurposeTitle(kSelectLastSelected));
  } else if (s.Purpose == kSelectLocomotive) {
    // Screens are numbered from one in the title, so Screen 0 shows as Page 1.
    std::snprintf(title.data(), title.size(), "Select Locomotive Page %d", s.Screen + 1);
  } else {
    CopyText(title, PurposeTitle(s.Purpose));
  }
  DrawTitle(title.data());

  // A cleared screen needs no second clearing of its list area.
  if (clearList) {
    c_.Draw.SetCurrentColour(0xFFFF);
    c_.Draw.FillRect(0, kListTop, FrameBuffer::kWidth, kListHeight);
  }
  for (int i = 0; i < ProductSelection::kTiles; ++i) DrawTile(i);

  ShowIf((s.Flags & kSelectionMore) != 0, b_[kNext]);
  ShowIf((s.Flags & kSelectionEarlier) != 0, b_[kPrevious]);
  ShowIf(lastSelectedView || s.Purpose == kSelectLocomotive, b_[kKnobList]);
  // The reset makes the next PagePoll rewrite the title with the link position, if a link is being
  // built, over the title just drawn.
  shownLinkPosition_ = 0;
}

void PageSelectProduct::DrawTile(int i) {
  const ProductAddress address = c_.Selection.Tiles[static_cast<std::size_t>(i)];
  // An address of 0 marks an empty tile.
  if (address == 0) return;
  const Widget& name = f_[static_cast<std::size_t>(i) + 1];
  ProductRecord r;
  // Under the with-controller purpose, the controller's own address gets a tile even without a
  // product record, shown with its own picture and configured name.
  if (c_.Selection.Purpose == kSelectWithController && address == c_.Hardware.address &&
      !c_.Products.ProductListFind(address, r)) {
    c_.Draw.DrawImageReduced(c_.Fs.FsFindFile(kOwnPicture), TileX(i), TileY(i));
    DrawFittedLabel(name, c_.Configuration.Name());
    return;
  }
  // A tile whose address has no record is emptied, so PageTouch ignores it.
  if (!c_.Products.ProductListFind(address, r)) {
    c_.Selection.Tiles[static_cast<std::size_t>(i)] = 0;
    return;
  }
  // ProductPictureFile falls back to the generic picture; when neither exists, only the name is
  // drawn.
  const int picture = ProductPictureFile(c_.Fs, r.PictureName);
  if (picture >= 0) c_.Draw.DrawImageReduced(picture, TileX(i), TileY(i));
  DrawFittedLabel(name, r.Name.data());
}

void PageSelectProduct::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  ProductSelection& s = c_.Selection;
  if (s.Purpose == kSelectLocomotive) {
    const int position = c_.Control.LinkBuildPosition();
    // A position of 0 means no link is being built, and the title then keeps its page form.
    if (position != 0 && position != shownLinkPosition_) {
      shownLinkPosition_ = position;
      std::array<char, 48> title{};
      std::snprintf(title.data(), title.size(), "Select Locomotive #%d", position);
      DrawTitle(title.data());
    }
  }
  const bool finish = c_.Control.LinkFinishAvailable();
  // The finish state is mirrored into the selection flags so that PageTouch acts on a finish press
  // only while the control allows it.
  s.Flags = static_cast<std::uint16_t>(finish ? s.Flags | kSelectionLinkFinish
                                              : s.Flags & ~kSelectionLinkFinish);
  if (finish != finishShown_) {
    finishShown_ = finish;
    ShowIf(finish, b_[kFinishLink]);
  }
}

void PageSelectProduct::PageTouch() {
  // Only presses are handled, and none while an operation holds OperationBusy.
  if (!IsPress() || c_.OperationBusy != 0) return;
  ProductSelection& s = c_.Selection;
  // No return follows here, so the same press is still tested against the buttons below.
  if (Pressed(b_[kFinishLink]) && (s.Flags & kSelectionLinkFinish) != 0) c_.Control.FinishLink();
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = s.ReturnPage;
    // Going back to the locomotive control page drops any link being built before the selection's
    // Leave runs.
    if (s.ReturnPage == kPageControlLocomotive) c_.Control.DropLinkBuild();
    s.Leave();
    return;
  }
  if (Pressed(b_[kNext])) {
    // While the last-selected list is shown, next leaves it for the normal list instead of paging;
    // NextScreen returning false means there is no further screen and nothing is redrawn.
    if ((s.Flags & kSelectionLastSelectedShown) != 0) {
      s.LeaveLastSelected();
      DrawList(true);
    } else if (s.NextScreen()) {
      DrawList(true);
    }
    return;
  }
  if (Pressed(b_[kPrevious]) && s.PreviousScreen()) {
    DrawList(true);
    return;
  }
  if (Pressed(b_[kKnobList]) &&
      (s.Purpose == kSelectLocomotive || s.Purpose == kSelectLastSelected)) {
    c_.Pages.RequestedPage = kPageKnobSelectList;
    return;
  }
  if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageSelectProduct", kPageSelectProduct);
    return;
  }
  for (int i = 0; i < ProductSelection::kTiles; ++i) {
    // Empty tiles are skipped, so a touch on a blank tile does nothing.
    if (InTile(i, c_.Touch.TouchX, c_.Touch.TouchY) && s.Tiles[static_cast<std::size_t>(i)] != 0) {
      TileChosen(i);
      return;
    }
  }
}

void PageSelectProduct::TileChosen(int i) {
  ProductSelection& s = c_.Selection;
  const ProductAddress address = s.Tiles[static_cast<std::size_t>(i)];
  ProductRecord r;
  const bool own = s.Purpose == kSelectWithController && address == c_.Hardware.address;
  // A tile without a record is accepted only as the controller's own tile under the
  // with-controller purpose, and r then stays default.
  if (!c_.Products.ProductListFind(address, r) && !own) return;
  // In the last-selected view, the purpose is taken from the record, so the product is handled as
  // if chosen from its own kind of list.
  if (s.Purpose == kSelectLastSelected) s.Purpose = ProductSelection::PurposeOfRecord(r);
  // A removal pick bypasses the purpose: the record goes to the selection and its removal
  // confirmation page opens.
  if (s.RemovalPick) {
    s.RemovalPicked(r, c_.Products);
    c_.Pages.RequestedPage = s.RemovalConfirmPage;
    return;
  }
  switch (s.Purpose) {
    case kSelectLocomotive:
      ChooseLocomotive(r);
      break;
    case kSelectTurnout:
      ChooseTurnout(r, kPageControlTurnout);
      break;
    case kSelectAccessory:
      ChooseAccessory(r);
      break;
    case kSelectProduct:
    case kSelectLocomotiveOrModule:
    case kSelectRepeater:
    case kSelectWithController:
      // These purposes only report the address; the page that asked reads ChosenAddress when it is
      // back.
      s.ChosenAddress = address;
      c_.Pages.RequestedPage = s.ReturnPage;
      break;
    default:
      break;
  }
}

void PageSelectProduct::ChooseLocomotive(const ProductRecord& record) {
  LocomotiveSlot* slot = c_.Control.LocomotiveSlotAdd(record);
  // Without a free slot, the message is shown with the main page as its page, and the locomotive
  // does not join the last-selected list.
  if (slot == nullptr) {
    c_.Dialogs.Message(kNoSlotText, kPageMain);
    return;
  }
  c_.Control.PickLocomotive(*slot);
  c_.Products.LastSelectedProductsAdd(record.Address);
}

// Shared by turnouts and accessory modules; controlPage is the page requested afterwards.
void PageSelectProduct::ChooseTurnout(const ProductRecord& record, PageId controlPage) {
  c_.Devices.Accessory.Select(record);
  c_.Products.LastSelectedProductsAdd(record.Address);
  c_.Pages.RequestedPage = controlPage;
}

void PageSelectProduct::ChooseAccessory(const ProductRecord& record) {
  ProductSelection& s = c_.Selection;
  // Each known kind is selected on its device or control, added to the last-selected list and
  // given its control page; other kinds do nothing.
  switch (record.Kind) {
    case PRODUCT_POWER_SUPPLY:
      c_.Devices.PowerSupply.Select(record);
      c_.Products.LastSelectedProductsAdd(record.Address);
      c_.Pages.RequestedPage = kPageControlPowerSupply;
      break;
    case PRODUCT_DCC_COMMAND_STATION:
      c_.Devices.DccStation.Choose(record);
      c_.Products.LastSelectedProductsAdd(record.Address);
      c_.Pages.RequestedPage = kPageControlDccCs;
      break;
    case PRODUCT_ACCESSORY_MODULE:
      s.AccessoryAddress = record.Address;
      ChooseTurnout(record, kPageAccessoryControl);
      break;
    // A locomotive chosen as an accessory gets a slot, its password and control, and opens on the
    // accessory control page with AccessoryAddress set to it.
    case PRODUCT_LOCOMOTIVE: {
      LocomotiveSlot* slot = c_.Control.LocomotiveSlotAdd(record);
      if (slot == nullptr) {
        c_.Dialogs.Message(kNoSlotText, kPageMain);
        return;
      }
      c_.Control.SelectedLocomotive = slot;
      c_.Control.AccessoryScreenMarks = 0;
      c_.Control.KeepInContact(*slot);
      CopyText(slot->SlotPassword, record.Password.data());
      c_.Products.LastSelectedProductsAdd(record.Address);
      c_.Control.TakeControl(*slot, true);
      s.AccessoryAddress = record.Address;
      c_.Pages.RequestedPage = kPageAccessoryControl;
      break;
    }
    default:
      break;
  }
}

}  // namespace zk
