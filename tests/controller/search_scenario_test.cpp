// The search, selection and removal pages on the demo layout, driven by
// touches only: products are found one per search and shown by kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "controller/controller_fixture.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr const char* kMain = "KE PageMain";
constexpr const char* kSearch = "KE PageSearchForNewProducts";
constexpr const char* kSelect = "KE PageSelectProduct";
constexpr const char* kKeyboard = "KE PageKeyboardAlphaNumeric";
constexpr const char* kTools = "KE PageTools";
constexpr const char* kRemove = "KE PageRemoveProductSelect";
constexpr const char* kConfirm = "KE PageRemoveProductConfirm";
constexpr ProductAddress kProtected = 0x00AB0003;  // password "1234"
constexpr std::uint32_t kDi1 = 0x00D10001;

// Takes the build directory from ZK_BUILD_BIN and falls back to a relative "bin" when it is unset;
// unset gives bin/virtual-layouts/demo.json.
std::filesystem::path Demo() {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  return std::filesystem::path(bin != nullptr ? bin : "bin") / "virtual-layouts" / "demo.json";
}

class SearchScenarioTest : public test::ControllerFixture {
 protected:
  // Every demo product goes into the world before the controller starts, so the first search can
  // already find them.
  void SetUp() override {
    std::string error;
    const std::optional<LayoutDescription> demo = ReadLayoutFile(Demo(), error);
    ASSERT_TRUE(demo) << error;
    for (const ProductDescription& p : demo->products) world_.AddProduct(p);
    StartInWorld();
  }
  // Also used after a restart. After 200 ms of start-up, a tap at the screen centre (160, 120)
  // must move the start page on to the main page.
  void StartInWorld() {
    WorldController* node = world_.AddController({host_, guard_, storage_, disk_}, kDi1);
    ASSERT_NE(node, nullptr);
    c_ = &node->Controller;
    world_.RunMs(200);
    WorldTap(160, 120);
    ASSERT_EQ(Page(), kPageMain);
  }
  // The world runs the controller: touches go in, then the world steps.
  void WorldTap(int x, int y) {
    TouchInput& t = c_->Touch;
    // A tap has two phases. State 0 with pending set is the press at (x, y), delivered by one
    // world step. State 1 with pending set is the release, and the 250 ms after it lets the page
    // act on it.
    t.TouchState = 0;
    t.TouchX = t.TouchDownX = static_cast<std::int16_t>(x);
    t.TouchY = t.TouchDownY = static_cast<std::int16_t>(y);
    t.TouchPending = 1;
    world_.Step();
    t.TouchState = 1;
    t.TouchPending = 1;
    world_.RunMs(250);
  }
  void WorldTapButton(const char* layout, int record) {
    const Widget w = Record(layout, record);
    WorldTap(w.x + w.width / 2, w.y + w.height / 2);
  }
  // Waits in 10 ms steps, for at most 60 s of world time, while the search runs, then 300 ms more
  // for the page to settle.
  void WaitForSearch() {
    for (int ms = 0; ms < 60000 && c_->Transfers.SearchRunning; ms += 10) world_.RunMs(10);
    world_.RunMs(300);
  }
  // One search from the main page; true when a product was added.
  bool SearchOnce() {
    // Comparing the count before and after tells whether this search added a product. A false
    // result ends the tests' search loops.
    const int before = c_->Products.ProductListCount();
    WorldTapButton(kMain, 2);
    EXPECT_EQ(Page(), kPageSearchForNewProducts);
    WaitForSearch();
    EXPECT_TRUE(Drawn(Record(kSearch, 1))) << "back is offered when the search ends";
    WorldTapButton(kSearch, 1);
    return c_->Products.ProductListCount() > before;
  }
  // keys are key positions on the digit keyboard, not digits: key k is in column k % 10 and row k
  // / 10, with keys 32 by 41 px starting at y 60. Key 3, for example, is tapped at (112, 80). By
  // the tests' comments, {0, 1, 2, 3} types "1234".
  void SearchWithPassword(const std::array<int, 4>& keys) {
    WorldTapButton(kMain, 2);
    WaitForSearch();
    // Record 4 of the search page opens the keyboard for a password, and record 0 of the keyboard
    // confirms it and returns to the search.
    WorldTapButton(kSearch, 4);
    ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
    WorldTapButton(kKeyboard, 3);  // digits
    for (const int k : keys) WorldTap(32 * (k % 10) + 16, 60 + 41 * (k / 10) + 20);
    WorldTapButton(kKeyboard, 0);
    ASSERT_EQ(Page(), kPageSearchForNewProducts);
    WaitForSearch();
    WorldTapButton(kSearch, 1);
  }
  bool Listed(ProductAddress a) { return c_->Products.ProductListContains(a); }
  // Looks for the tile showing address among the first six. Tiles sit in two columns 160 px wide
  // and rows 60 px high below a 24 px top, so tile 3 is tapped at (240, 104).
  void TapTileOf(ProductAddress address) {
    int tile = -1;
    for (int i = 0; i < 6 && tile < 0; ++i) {
      if (c_->Selection.Tiles[static_cast<std::size_t>(i)] == address) tile = i;
    }
    ASSERT_GE(tile, 0);
    WorldTap((tile % 2) * 160 + 80, 24 + (tile / 2) * 60 + 20);
  }

  VirtualWorld world_;
};

TEST_F(SearchScenarioTest, SearchesFindTheProductsOneByOneThenTheProtectedOneWithItsPassword) {
  int found = 0;
  while (found < 12 && SearchOnce()) ++found;
  // The loop stops after 12 searches. Each search adds at most one product, so the count must
  // equal the number of successful searches.
  EXPECT_EQ(c_->Products.ProductListCount(), found);
  EXPECT_GE(found, 7);
  EXPECT_FALSE(Listed(kProtected)) << "found without its password";
  EXPECT_TRUE(Listed(0x00AB0001));
  EXPECT_TRUE(Listed(0x00AB0201));

  // A wrong password leaves the protected product unlisted.
  SearchWithPassword({8, 8, 8, 8});  // "9999"
  EXPECT_FALSE(Listed(kProtected));
  SearchWithPassword({0, 1, 2, 3});  // "1234"
  EXPECT_TRUE(Listed(kProtected));

  // The locomotives are shown under their kind, the turnouts under theirs.
  WorldTapButton(kMain, 3);
  ASSERT_EQ(Page(), kPageSelectProduct);
  bool sawProtected = false;
  // The protected locomotive must be on one of the six tiles of the first screen.
  for (int tile = 0; tile < 6; ++tile) {
    sawProtected =
        sawProtected || LabelShows(Record(kSelect, tile + 1, true), "Rio Grande K-27 463");
  }
  EXPECT_TRUE(sawProtected);
  // Record 2 of the selection page leads back to the main page, where record 4 opens the selection
  // page for turnouts.
  WorldTapButton(kSelect, 2);
  WorldTapButton(kMain, 4);
  EXPECT_TRUE(LabelShows(Record(kSelect, 0, true), "Select Turnout"));
  EXPECT_TRUE(Drawn(Record(kSelect, 1, true)));
}

// A driven locomotive is pinged; once removed, the radio leaves it alone, and
// it stays gone after a restart.
TEST_F(SearchScenarioTest, ARemovedLocomotiveIsNoLongerPingedAndStaysGone) {
  ProductRecord first;
  // Searches until at least three products are listed and one of them is a locomotive, or until a
  // search finds nothing.
  while (SearchOnce() && (c_->Products.ProductListCount() < 3 ||
                          !c_->Products.ProductListFindNthOfKind(PRODUCT_LOCOMOTIVE, 0, first))) {
  }
  ASSERT_TRUE(c_->Products.ProductListFindNthOfKind(PRODUCT_LOCOMOTIVE, 0, first));
  const int before = c_->Products.ProductListCount();
  SimulatedProduct* locomotive = world_.FindProduct(first.Address);
  ASSERT_NE(locomotive, nullptr);
  // Counts the commands the locomotive receives during ms of world time.
  auto heardDuring = [&](int ms) {
    const std::uint64_t start = locomotive->Stats().commands;
    world_.RunMs(ms);
    return locomotive->Stats().commands - start;
  };

  // It asks to stay selected, so home leaves it pinged.
  ASSERT_TRUE(locomotive->SetStatus("readings.hold", 1));
  WorldTapButton(kMain, 3);
  ASSERT_EQ(Page(), kPageSelectProduct);
  TapTileOf(first.Address);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  world_.RunMs(500);
  // GoHome leaves the control page while the hold reading keeps the locomotive selected.
  c_->GoHome();
  world_.RunMs(250);
  ASSERT_EQ(Page(), kPageMain);
  EXPECT_GT(heardDuring(3000), 0u) << "the selected locomotive is pinged";

  // Record 10 of the main page opens the tools page, and record 4 of the tools page opens the
  // removal selection.
  WorldTapButton(kMain, 10);
  WorldTapButton(kTools, 4);
  ASSERT_EQ(Page(), kPageRemoveProductSelect);
  WorldTapButton(kRemove, 1);
  ASSERT_EQ(Page(), kPageSelectProduct);
  TapTileOf(first.Address);
  ASSERT_EQ(Page(), kPageRemoveProductConfirm);
  EXPECT_TRUE(LabelShows(Record(kConfirm, 0, true), first.Name.data()));
  WorldTapButton(kConfirm, 1);
  // Allows up to 30 s of world time for the removal to finish and return to the tools page.
  for (int ms = 0; ms < 30000 && Page() != kPageTools; ms += 10) world_.RunMs(10);
  ASSERT_EQ(Page(), kPageTools);
  EXPECT_EQ(c_->Products.ProductListCount(), before - 1);
  EXPECT_EQ(heardDuring(3000), 0u) << "no constant update is left for the removed locomotive";

  // The controller is saved and started again, so the shorter list must come back from storage.
  ASSERT_TRUE(c_->SaveStorageImage());
  world_.RemoveController(*c_);
  StartInWorld();
  EXPECT_EQ(c_->Products.ProductListCount(), before - 1);
  EXPECT_FALSE(Listed(first.Address));
}

}  // namespace
}  // namespace zk
