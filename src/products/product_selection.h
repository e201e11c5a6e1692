#pragma once

#include <array>
#include <cstdint>

#include "core/page_id.h"
#include "products/product_list.h"

namespace zk {

// What the product selection page is asked to choose (ProductSelectPurpose).
enum ProductSelectPurposeValue : std::uint8_t {
  kSelectLocomotive = 0,
  kSelectTurnout = 1,
  kSelectAccessory = 2,
  kSelectProduct = 3,
  kSelectLocomotiveOrModule = 4,
  kSelectWithController = 5,
  kSelectRepeater = 6,
  kSelectLastSelected = 7,
};

// Bits of the selection page's flag word.
inline constexpr std::uint16_t kSelectionLinkFinish = 0x01;
inline constexpr std::uint16_t kSelectionRedrawFinish = 0x02;
inline constexpr std::uint16_t kSelectionMore = 0x04;
inline constexpr std::uint16_t kSelectionEarlier = 0x08;
inline constexpr std::uint16_t kSelectionShowLastSelected = 0x10;
inline constexpr std::uint16_t kSelectionLastSelectedShown = 0x20;

// The controller itself, when it is offered as the first tile.
struct OwnTile {
  ProductAddress address = 0;
  bool shown = false;
};

// What the selection pages are asked for, where they go back to, and what
// they leave for the page that asked.
class ProductSelection {
 public:
  static constexpr int kTiles = 6;
  static constexpr int kRepeaterPlaces = 4;

  // The main page's locomotives: the last-selected view first when the list
  // holds more than one screen of locomotives and some were chosen before.
  void ChooseLocomotive(PageId returnPage, const ProductList& products);
  void ChooseProduct(ProductSelectPurposeValue purpose, PageId returnPage);
  // A removal pick: the chosen product goes on to `confirmPage`.
  void ChooseForRemoval(ProductSelectPurposeValue purpose, PageId returnPage, PageId confirmPage);
  // The repeater page starts with no repeater picked.
  void ClearRepeaterTarget();
  void ChooseRepeater(int place, PageId returnPage);

  // Whether `purpose` lists the record.
  static bool Lists(std::uint8_t purpose, const ProductRecord& record);
  // Purpose 7 hands a record on as the purpose of its kind.
  static std::uint8_t PurposeOfRecord(const ProductRecord& record);

  // Fills the tiles of the current screen: the last-selected view when it is
  // asked for, else the matches of the purpose. Sets or clears the "more"
  // bit; `own` is the controller's tile of the first screen of purpose 5.
  void FillScreen(const ProductList& products, const OwnTile& own);
  // Leaves the last-selected view for the full list.
  void LeaveLastSelected();
  bool NextScreen();
  bool PreviousScreen();

  // A removal pick was made: the product is remembered for the confirm page,
  // and a last-selected list that names it is emptied.
  void RemovalPicked(const ProductRecord& record, ProductList& products);
  // Back out of the selection pages: the pick flags end.
  void Leave();

  std::uint8_t Purpose = kSelectLocomotive;
  std::uint8_t SavedPurpose = kSelectLocomotive;
  PageId ReturnPage = kPageMain;
  int Screen = 0;
  std::array<ProductAddress, kTiles> Tiles{};
  std::uint16_t Flags = 0;

  // Left for the page that asked (purposes 3 to 6); 0 when none.
  ProductAddress ChosenAddress = 0;
  // The accessory module, or locomotive module with the accessory program,
  // last chosen for the accessory control page.
  ProductAddress AccessoryAddress = 0;
  // The repeater place being chosen for; -1 when none.
  int RepeaterPlace = -1;

  bool RemovalPick = false;
  PageId RemovalConfirmPage = kPageNone;
  ProductAddress RemovalAddress = 0;
  std::array<char, 32> RemovalName{};
};

}  // namespace zk
