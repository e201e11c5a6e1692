/*
 * ProductSelection holds the state of the product selection pages. The Choose methods set the
 * purpose, the return page and any removal or repeater target. FillScreen then reads the product
 * list one record at a time to fill up to six tiles for the current Screen, and NextScreen and
 * PreviousScreen move Screen only as far as the more and earlier bits allow. The last-selected
 * view is its own mode: ChooseLocomotive sets Purpose to 7 and keeps the real purpose in
 * SavedPurpose, and LeaveLastSelected puts it back at screen 0.
 */
#include "products/product_selection.h"

#include <algorithm>

#include "core/bytes.h"

namespace zk {

namespace {
// Matches kTiles, so the last-selected view is offered only when the locomotives fill more than
// one screen.
constexpr int kOneScreenOfLocomotives = 6;

bool HasAccessoryProgram(const ProductRecord& r) {
  return (r.Capabilities & CAPABILITY_ACCESSORY_PROGRAM) != 0;
}
}  // namespace

void ProductSelection::ChooseLocomotive(PageId returnPage, const ProductList& products) {
  ChooseProduct(kSelectLocomotive, returnPage);
  const auto& last = products.LastSelectedProducts;
  const bool anyLast = std::ranges::any_of(last, [](ProductAddress a) { return a != 0; });
  // Only kind-1 locomotives are counted, not DCC ones: seven of them give the last-selected view,
  // six do not.
  if (anyLast && products.ProductListCountKind(PRODUCT_LOCOMOTIVE) > kOneScreenOfLocomotives) {
    // Each tile then goes to the page of its own kind.
    SavedPurpose = kSelectLocomotive;
    Purpose = kSelectLastSelected;
    Flags |= kSelectionShowLastSelected;
  }
}

void ProductSelection::ChooseProduct(ProductSelectPurposeValue purpose, PageId returnPage) {
  Purpose = purpose;
  ReturnPage = returnPage;
  // Clearing both last-selected bits makes every new choice start in the full-list view.
  Flags &= static_cast<std::uint16_t>(~(kSelectionShowLastSelected | kSelectionLastSelectedShown));
  RemovalPick = false;
}

void ProductSelection::ChooseForRemoval(ProductSelectPurposeValue purpose, PageId returnPage,
                                        PageId confirmPage) {
  ChooseProduct(purpose, returnPage);
  RemovalPick = true;
  RemovalConfirmPage = confirmPage;
}

void ProductSelection::ClearRepeaterTarget() {
  ChosenAddress = 0;
  RepeaterPlace = -1;
}

void ProductSelection::ChooseRepeater(int place, PageId returnPage) {
  ChooseProduct(kSelectRepeater, returnPage);
  ChosenAddress = 0;
  RepeaterPlace = place;
}

bool ProductSelection::Lists(std::uint8_t purpose, const ProductRecord& r) {
  const std::uint8_t k = r.Kind;
  switch (purpose) {
    case kSelectLocomotive:
      return (k == PRODUCT_LOCOMOTIVE && !HasAccessoryProgram(r)) || k == PRODUCT_DCC_LOCOMOTIVE;
    case kSelectTurnout:
      return k == PRODUCT_ACCESSORY_MODULE && !HasAccessoryProgram(r);
    case kSelectAccessory:
      return k == PRODUCT_POWER_SUPPLY || k == PRODUCT_CONTROLLER ||
             k == PRODUCT_DCC_COMMAND_STATION ||
             ((k == PRODUCT_LOCOMOTIVE || k == PRODUCT_ACCESSORY_MODULE) && HasAccessoryProgram(r));
    case kSelectProduct:
      return k == PRODUCT_LOCOMOTIVE || k == PRODUCT_POWER_SUPPLY ||
             k == PRODUCT_ACCESSORY_MODULE || k == PRODUCT_DCC_LOCOMOTIVE;
    case kSelectLocomotiveOrModule:
    case kSelectWithController:
      // Purposes 4 and 5 ignore the capabilities, so modules with the accessory program are listed
      // too.
      return k == PRODUCT_LOCOMOTIVE || k == PRODUCT_ACCESSORY_MODULE;
    case kSelectRepeater:
      return (r.Capabilities & CAPABILITY_REPEATER) != 0;
    default:
      return false;
  }
}

std::uint8_t ProductSelection::PurposeOfRecord(const ProductRecord& r) {
  switch (r.Kind) {
    case PRODUCT_LOCOMOTIVE:
    case PRODUCT_DCC_LOCOMOTIVE:
      return kSelectLocomotive;
    case PRODUCT_POWER_SUPPLY:
      return kSelectAccessory;
    case PRODUCT_ACCESSORY_MODULE:
      return HasAccessoryProgram(r) ? kSelectAccessory : kSelectTurnout;
    default:
      // Kinds without a page of their own, such as controllers and DCC command stations, return 7
      // unchanged.
      return kSelectLastSelected;
  }
}

void ProductSelection::FillScreen(const ProductList& products, const OwnTile& own) {
  Tiles.fill(0);
  if ((Flags & kSelectionShowLastSelected) != 0) {
    // The request bit is used up here, and more is set whatever the list holds, so NextScreen
    // always succeeds from this view.
    Flags = static_cast<std::uint16_t>((Flags & ~kSelectionShowLastSelected) | kSelectionMore |
                                       kSelectionLastSelectedShown);
    ProductRecord r;
    for (int i = 0; i < kTiles; ++i) {
      const ProductAddress a = products.LastSelectedProducts[static_cast<std::size_t>(i)];
      // An address no longer in the list leaves its tile 0, and the other tiles keep their places.
      if (a != 0 && products.ProductListFind(a, r)) Tiles[static_cast<std::size_t>(i)] = a;
    }
    return;
  }
  Flags &= static_cast<std::uint16_t>(~kSelectionMore);
  int next = 0;
  // These are the matches shown on earlier screens: at Screen 2, 12 matches are passed over.
  int skip = kTiles * Screen;
  if (Purpose == kSelectWithController && own.shown) {
    if (Screen == 0) {
      Tiles[0] = own.address;
      next = 1;
    } else {
      // The controller's tile took one place on screen 0, so screen 1 passes over 5 matches, not
      // 6.
      --skip;
    }
  }
  ProductRecord r;
  for (int i = 0; products.ProductListReadRecord(i, r); ++i) {
    if (!Lists(Purpose, r)) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    // A seventh match is not stored; it only shows that another screen exists.
    if (next == kTiles) {
      Flags |= kSelectionMore;
      return;
    }
    Tiles[static_cast<std::size_t>(next++)] = r.Address;
  }
}

void ProductSelection::LeaveLastSelected() {
  Purpose = SavedPurpose;
  Screen = 0;
  Flags &= static_cast<std::uint16_t>(~(kSelectionLastSelectedShown | kSelectionEarlier));
}

bool ProductSelection::NextScreen() {
  if ((Flags & kSelectionMore) == 0) return false;
  ++Screen;
  Flags |= kSelectionEarlier;
  return true;
}

bool ProductSelection::PreviousScreen() {
  if ((Flags & kSelectionEarlier) == 0 || Screen == 0) return false;
  if (--Screen == 0) Flags &= static_cast<std::uint16_t>(~kSelectionEarlier);
  return true;
}

void ProductSelection::RemovalPicked(const ProductRecord& record, ProductList& products) {
  RemovalPick = false;
  RemovalAddress = record.Address;
  CopyText(RemovalName, record.Name.data());
  const auto& last = products.LastSelectedProducts;
  // The whole last-selected list is emptied, not just the entry for this product.
  if (std::ranges::find(last, record.Address) != last.end()) products.LastSelectedProductsClear();
}

void ProductSelection::Leave() {
  RemovalPick = false;
  Flags &= static_cast<std::uint16_t>(~kSelectionLastSelectedShown);
}

}  // namespace zk
