/*
 * Tests ProductSelection in two ways. Lists decides which of the eight purposes show a record,
 * going by its kind and capability bits. The fixture fills screens of six tiles from a stored
 * list. Each screen starts with the controller's own tile where that applies, pages with
 * NextScreen and PreviousScreen, and signals further screens with kSelectionMore. A last-selected
 * view skips products that are no longer listed. StoreList must run before a purpose is chosen and
 * FillScreen is called.
 */
#include "products/product_selection.h"

#include <gtest/gtest.h>

#include "list_fixture.h"

namespace zk {
namespace {

using test::Product;

// Which purposes list a record of each kind and capability.
TEST(ProductSelectionTest, EachPurposeListsItsKinds) {
  // One row per record: listedBy holds one character per purpose, so listedBy[3] is the expected
  // answer for purpose 3.
  struct Case {
    std::uint8_t kind;
    std::uint8_t capabilities;
    const char* listedBy;  // purposes 0..7, '1' listed
  };
  // Capabilities change the answer for the same kind: a plain locomotive gives "10011100", and
  // with the repeater bit it also gains purpose 6 ("10011110").
  const Case cases[] = {
      {PRODUCT_LOCOMOTIVE, 0, "10011100"},
      {PRODUCT_LOCOMOTIVE, CAPABILITY_ACCESSORY_PROGRAM, "00111100"},
      {PRODUCT_LOCOMOTIVE, CAPABILITY_REPEATER, "10011110"},
      {PRODUCT_POWER_SUPPLY, 0, "00110000"},
      {PRODUCT_CONTROLLER, 0, "00100000"},
      {PRODUCT_ACCESSORY_MODULE, 0, "01011100"},
      {PRODUCT_ACCESSORY_MODULE, CAPABILITY_ACCESSORY_PROGRAM, "00111100"},
      {PRODUCT_DCC_COMMAND_STATION, 0, "00100000"},
      {PRODUCT_DCC_LOCOMOTIVE, 0, "10010000"},
      {5, CAPABILITY_REPEATER, "00000010"},
  };
  for (const Case& c : cases) {
    // Only kind and capabilities vary between rows, so any difference in the result comes from
    // them alone.
    const ProductRecord r = Product(1, "P", c.kind, "VD-3S", c.capabilities);
    for (std::uint8_t purpose = 0; purpose < 8; ++purpose) {
      // The expected value is the row's character at the purpose index compared with '1'.
      EXPECT_EQ(ProductSelection::Lists(purpose, r), c.listedBy[purpose] == '1')
          << "kind " << int{c.kind} << " capabilities " << int{c.capabilities} << " purpose "
          << int{purpose};
    }
  }
}

class SelectionScreensTest : public test::ProductListFixture {
 protected:
  // Stores n accessory modules at addresses 100, 101, … and then one power supply at 99; the tiles
  // below show the power supply is not offered under kSelectWithController.
  void StoreModules(int n) {
    std::vector<ProductRecord> records;
    for (int i = 0; i < n; ++i) {
      records.push_back(Product(static_cast<ProductAddress>(100 + i), "Module",
                                PRODUCT_ACCESSORY_MODULE, "XT-1"));
    }
    records.push_back(Product(99, "Power", PRODUCT_POWER_SUPPLY, "EBX-75"));
    StoreList(records);
  }
  ProductSelection s;
};

// With six modules and the controller's tile, the first screen holds 7 and then 100 to 104, and
// 105 spills onto a second screen.
TEST_F(SelectionScreensTest, TheControllerTakesTheFirstTileOfTheFirstScreenOnly) {
  StoreModules(6);
  s.ChooseProduct(kSelectWithController, kPageMain);
  const OwnTile own{.address = 7, .shown = true};
  s.FillScreen(list, own);
  EXPECT_EQ(s.Tiles, (std::array<ProductAddress, 6>{7, 100, 101, 102, 103, 104}));
  EXPECT_NE(s.Flags & kSelectionMore, 0);
  ASSERT_TRUE(s.NextScreen());
  s.FillScreen(list, own);
  // Unused tiles on a short screen are 0, and kSelectionMore is cleared on the last screen.
  EXPECT_EQ(s.Tiles, (std::array<ProductAddress, 6>{105, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.Flags & kSelectionMore, 0);
  // PreviousScreen returns true when it steps back and false once the first screen is already
  // shown.
  ASSERT_TRUE(s.PreviousScreen());
  EXPECT_FALSE(s.PreviousScreen());

  // Without its picture the controller is not offered.
  s.FillScreen(list, OwnTile{.address = 7, .shown = false});
  // Without the own tile, the six modules fill the first screen exactly, so nothing is left over
  // and kSelectionMore stays clear.
  EXPECT_EQ(s.Tiles, (std::array<ProductAddress, 6>{100, 101, 102, 103, 104, 105}));
  EXPECT_EQ(s.Flags & kSelectionMore, 0);
}

// Seven modules give more than one screen for turnouts; 555 was never stored, so it is a
// last-selected entry with no listed product.
TEST_F(SelectionScreensTest, TheLastSelectedViewShowsOnlyProductsStillListed) {
  StoreModules(7);
  list.LastSelectedProductsAdd(100);
  list.LastSelectedProductsAdd(555);  // removed since
  list.LastSelectedProductsAdd(99);
  s.ChooseLocomotive(kPageMain, list);
  EXPECT_EQ(s.Flags & kSelectionShowLastSelected, 0) << "no more than one screen of locomotives";

  s.ChooseProduct(kSelectTurnout, kPageMain);
  // The last-selected view is entered by hand, with the turnout purpose saved so that
  // LeaveLastSelected can bring it back.
  s.SavedPurpose = kSelectTurnout;
  s.Purpose = kSelectLastSelected;
  s.Flags |= kSelectionShowLastSelected;
  s.FillScreen(list, {});
  // Newest first: the entries were added as 100, 555, 99 and read back as 99, 555, 100, and the
  // unlisted 555 leaves an empty tile in its place.
  EXPECT_EQ(s.Tiles, (std::array<ProductAddress, 6>{99, 0, 100, 0, 0, 0}));
  EXPECT_NE(s.Flags & kSelectionLastSelectedShown, 0);
  // After leaving, the turnout screen starts again at 100, and seven modules over six tiles set
  // kSelectionMore.
  s.LeaveLastSelected();
  s.FillScreen(list, {});
  EXPECT_EQ(s.Purpose, kSelectTurnout);
  EXPECT_EQ(s.Tiles[0], 100u);
  EXPECT_NE(s.Flags & kSelectionMore, 0);
}

}  // namespace
}  // namespace zk
