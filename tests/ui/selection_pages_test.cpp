// The selection, repeater, knob list and removal pages driven by touches and
// the knob on a whole controller, checked by what the screen shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "products/product_selection.h"

namespace zk {
namespace {

// Names of the layout files whose records Record, TapButton and TitleShows look up. These are
// separate from the kPage... values that Page() is compared with.
constexpr const char* kMain = "KE PageMain";
constexpr const char* kTools = "KE PageTools";
constexpr const char* kSetup = "KE PageSetup";
constexpr const char* kSelect = "KE PageSelectProduct";
constexpr const char* kRepeaters = "KE PageSelectRepeaters";
constexpr const char* kKnobList = "KE PageKnobSelectList";
constexpr const char* kRemove = "KE PageRemoveProductSelect";
constexpr const char* kInformation = "KE PageInformation";

ProductRecord Product(ProductAddress address, std::uint8_t kind, const char* name,
                      std::uint8_t capabilities = 0) {
  ProductRecord r;
  r.Address = address;
  r.Kind = kind;
  CopyText(r.Model, kind == PRODUCT_LOCOMOTIVE ? "VD-3S" : "XT-1");
  CopyText(r.Name, name);
  CopyText(r.PictureName, kind == PRODUCT_LOCOMOTIVE ? "KE Loco" : "Missing Picture");
  r.Capabilities = capabilities;
  return r;
}

class SelectionPagesTest : public test::ControllerFixture {
 protected:
  // After Start, a tap at the centre of the 320 x 240 screen must land on the main page.
  void ToMainPage() {
    Start();
    Tap(160, 120);
    ASSERT_EQ(Page(), kPageMain);
  }
  // As the search adds a product it found.
  void Add(const ProductRecord& r) {
    // Appending runs in steps, and each step is followed by a file-system service pass so pending
    // writes make progress. The 100000-step cap turns a stuck append into a failed assert instead
    // of a hang. FsServiceUntilIdle then flushes the rest so later reads see the record.
    ProductListStepResult result = ProductListStepResult::Running;
    for (int i = 0; i < 100000 && result == ProductListStepResult::Running; ++i) {
      result = c_->Products.ProductListAppendStep(r);
      c_->Fs.FsService();
    }
    ASSERT_EQ(result, ProductListStepResult::Done);
    c_->Fs.FsServiceUntilIdle();
  }
  // Tile names are records 1 onward of the selection layout, so tile 0 is record 1.
  Widget TileName(int tile) { return Record(kSelect, tile + 1, true); }
  // Tiles sit two per row, 160 wide and 60 tall, below a 24-pixel title band, and the tap lands 20
  // pixels into the tile. For example, tile 3 is tapped at (240, 104).
  void TapTile(int tile) { Tap((tile % 2) * 160 + 80, 24 + (tile / 2) * 60 + 20); }
  bool TitleShows(const char* layout, const char* text) {
    return LabelShows(Record(layout, 0, true), text);
  }
  // The knob list of three locomotives, `third` the last of them.
  void OpenKnobList(const char* third) {
    // Main button 3 opens locomotive selection, and selection button 7 opens the knob list.
    ToMainPage();
    Add(Product(0x00AB0001, PRODUCT_LOCOMOTIVE, "Alco"));
    Add(Product(0x00AB0002, PRODUCT_LOCOMOTIVE, "Baldwin"));
    Add(Product(0x00AB0003, PRODUCT_LOCOMOTIVE, third));
    TapButton(kMain, 3);
    TapButton(kSelect, 7);
    ASSERT_EQ(Page(), kPageKnobSelectList);
  }
  // Row i of the knob list as the page draws it.
  static Widget KnobRow(int i) {
    // Rows are 28 pixels high starting at y 42, so rows 0-4 cover y 42-181 and row 2 starts at 98.
    return Widget{.x = 101,
                  .y = static_cast<std::int16_t>(42 + 28 * i),
                  .width = 118,
                  .height = 28,
                  .font = kFontLarge,
                  .flags = TextCentred,
                  .background = 0xFFFF};
  }
};

TEST_F(SelectionPagesTest, SevenTurnoutsFillTwoScreensOfSix) {
  ToMainPage();
  // Seven accessory modules: six fill the first screen and the seventh sits alone on the second.
  for (int i = 0; i < 7; ++i) {
    Add(Product(0x00500001u + static_cast<unsigned>(i), PRODUCT_ACCESSORY_MODULE,
                ("Turnout " + std::to_string(i + 1)).c_str()));
  }
  // Locomotives and accessory programs are not turnouts.
  Add(Product(0x00600001, PRODUCT_LOCOMOTIVE, "Big Boy"));
  Add(Product(0x00600002, PRODUCT_ACCESSORY_MODULE, "Signals", CAPABILITY_ACCESSORY_PROGRAM));

  // Main button 4 opens turnout selection. Only plain accessory modules are listed, so the
  // locomotive and the program module never appear.
  TapButton(kMain, 4);
  ASSERT_EQ(Page(), kPageSelectProduct);
  EXPECT_TRUE(TitleShows(kSelect, "Select Turnout"));
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(LabelShows(TileName(i), ("Turnout " + std::to_string(i + 1)).c_str())) << i;
  }
  // Record 1 is the next-page button and record 3 the previous-page button. On the first of two
  // screens only next is drawn.
  const Widget next = Record(kSelect, 1), previous = Record(kSelect, 3);
  EXPECT_TRUE(Drawn(next));
  EXPECT_FALSE(Drawn(previous));
  // The missing picture is shown as "NotRecognized": the tile is drawn.
  EXPECT_NE(Pixel(80, 40), Colour(0xFFFF));

  // On the second screen only Turnout 7 remains, in tile 0, and the paging buttons swap.
  TapButton(kSelect, 1);
  EXPECT_TRUE(LabelShows(TileName(0), "Turnout 7"));
  EXPECT_FALSE(Drawn(TileName(1)));
  EXPECT_EQ(Pixel(240, 50), Colour(0xFFFF)) << "an empty tile stays clear";
  EXPECT_FALSE(Drawn(next));
  EXPECT_TRUE(Drawn(previous));
  // An empty tile cannot be chosen.
  TapTile(1);
  EXPECT_EQ(Page(), kPageSelectProduct);

  TapButton(kSelect, 3);
  EXPECT_TRUE(LabelShows(TileName(5), "Turnout 6"));
  EXPECT_FALSE(Drawn(previous));
  // Record 2 leaves the selection and returns to the main page.
  TapButton(kSelect, 2);
  EXPECT_EQ(Page(), kPageMain);
}

TEST_F(SelectionPagesTest, AChosenLocomotiveGetsASlotAndIsRemembered) {
  ToMainPage();
  Add(Product(0x00AB0001, PRODUCT_LOCOMOTIVE, "Union Pacific 844"));
  Add(Product(0x00AB0002, PRODUCT_LOCOMOTIVE, "Shay 15"));
  TapButton(kMain, 3);
  ASSERT_EQ(Page(), kPageSelectProduct);
  EXPECT_TRUE(TitleShows(kSelect, "Select Locomotive Page 1"));
  EXPECT_TRUE(Drawn(Record(kSelect, 7))) << "the knob list is offered for locomotives";
  // The record at list index 1 is read back, so the check uses whatever address the list stored
  // there. Tapping tile 1 must give it a control slot and put it first in the last-selected list.
  ProductRecord second;
  ASSERT_TRUE(c_->Products.ProductListReadRecord(1, second));
  TapTile(1);
  EXPECT_NE(c_->Control.LocomotiveSlotFind(second.Address), nullptr);
  EXPECT_EQ(c_->Products.LastSelectedProducts[0], second.Address);
}

TEST_F(SelectionPagesTest, ManyLocomotivesOpenOnTheLastSelected) {
  ToMainPage();
  for (int i = 0; i < 8; ++i) {
    Add(Product(0x00AB0001u + static_cast<unsigned>(i), PRODUCT_LOCOMOTIVE,
                ("Loco " + std::to_string(i + 1)).c_str()));
  }
  Add(Product(0x00500001, PRODUCT_ACCESSORY_MODULE, "Yard Throat"));
  // With last-selected products present, the page opens on them, newest first: the module added
  // last is in tile 0.
  c_->Products.LastSelectedProductsAdd(0x00AB0005);
  c_->Products.LastSelectedProductsAdd(0x00500001);

  TapButton(kMain, 3);
  EXPECT_TRUE(TitleShows(kSelect, "Last Selected Products"));
  EXPECT_TRUE(LabelShows(TileName(0), "Yard Throat"));
  EXPECT_TRUE(LabelShows(TileName(1), "Loco 5"));
  EXPECT_FALSE(Drawn(TileName(2)));
  // On to the full list of locomotives.
  TapButton(kSelect, 1);
  EXPECT_TRUE(TitleShows(kSelect, "Select Locomotive Page 1"));
  EXPECT_TRUE(LabelShows(TileName(0), "Loco 1"));
  TapButton(kSelect, 1);
  EXPECT_TRUE(TitleShows(kSelect, "Select Locomotive Page 2"));
  // Eight locomotives at six per page leave Loco 7 and Loco 8 on page 2, so Loco 8 is tile 1.
  EXPECT_TRUE(LabelShows(TileName(1), "Loco 8"));
}

TEST_F(SelectionPagesTest, LongNamesAreCutToTheirField) {
  ToMainPage();
  // A 31-character name, far longer than the tile's name field can show.
  Add(Product(0x00AB0001, PRODUCT_LOCOMOTIVE, "Atchison Topeka Santa Fe 3751xx"));
  TapButton(kMain, 3);
  const Widget name = TileName(0);
  // Nothing of the name spills below its field into the next tile.
  for (int x = 0; x < 160; ++x) EXPECT_NE(Pixel(x, name.y + name.height), Colour(name.foreground));
  EXPECT_FALSE(LabelShows(name, "Atchison Topeka Santa Fe 3751xx"));
}

TEST_F(SelectionPagesTest, RepeaterPlacesAreSetAndKeptAfterARestart) {
  ToMainPage();
  Add(Product(0x00AB0001, PRODUCT_LOCOMOTIVE, "Union Pacific 844"));
  Add(Product(0x00D00001, PRODUCT_ACCESSORY_MODULE, "Hill Repeater", CAPABILITY_REPEATER));
  Add(Product(0x00D00002, PRODUCT_ACCESSORY_MODULE, "Tunnel Repeater", CAPABILITY_REPEATER));
  // All repeater places are emptied so the test starts with none chosen.
  c_->Products.RepeaterList = {};

  // Main button 6 opens setup, and setup button 13 opens the repeater page.
  TapButton(kMain, 6);
  TapButton(kSetup, 13);
  ASSERT_EQ(Page(), kPageSelectRepeaters);
  EXPECT_TRUE(TitleShows(kRepeaters, "Repeaters"));
  EXPECT_TRUE(Drawn(Record(kRepeaters, 1)));
  // Only the first empty place can be chosen for.
  EXPECT_FALSE(Drawn(Record(kRepeaters, 2)));
  TapButton(kRepeaters, 2);
  EXPECT_EQ(Page(), kPageSelectRepeaters);

  // Choosing for place p taps record 1 + p, which opens the selection page filtered to repeaters.
  // With two repeaters, tile 2 must stay empty.
  const auto choose = [&](int place, int tile) {
    TapButton(kRepeaters, 1 + place);
    ASSERT_EQ(Page(), kPageSelectProduct);
    EXPECT_TRUE(TitleShows(kSelect, "Select Repeater"));
    EXPECT_FALSE(Drawn(TileName(2))) << "only repeaters are listed";
    TapTile(tile);
  };
  // Tile 1 is Tunnel Repeater. Record 5 then appears, and it is the button that later removes
  // place 0.
  choose(0, 1);
  ASSERT_EQ(Page(), kPageSelectRepeaters);
  EXPECT_TRUE(LabelShows(Record(kRepeaters, 1, true), "Tunnel Repeater"));
  EXPECT_TRUE(Drawn(Record(kRepeaters, 5)));
  // The same repeater twice is refused.
  choose(1, 1);
  // A duplicate is reported on the information page. Its button 1 returns to the repeater page
  // with place 1 still empty.
  ASSERT_EQ(Page(), kPageInformation);
  TapButton(kInformation, 1);
  ASSERT_EQ(Page(), kPageSelectRepeaters);
  EXPECT_EQ(c_->Products.RepeaterList[1], 0u);
  // Tile 0 is Hill Repeater, so place 0 keeps Tunnel and place 1 gets Hill.
  choose(1, 0);
  EXPECT_TRUE(LabelShows(Record(kRepeaters, 2, true), "Hill Repeater"));
  EXPECT_EQ(c_->Products.RepeaterList[0], 0x00D00002u);
  EXPECT_EQ(c_->Products.RepeaterList[1], 0x00D00001u);

  // Removing the first moves the second up.
  TapButton(kRepeaters, 5);
  EXPECT_TRUE(LabelShows(Record(kRepeaters, 1, true), "Hill Repeater"));
  EXPECT_FALSE(Drawn(Record(kRepeaters, 2, true)));
  EXPECT_EQ(c_->Products.RepeaterList[1], 0u);
  // Filling place 1 again with Tunnel Repeater makes the expected order after the restart Hill,
  // then Tunnel.
  choose(1, 1);

  // Button 10 returns to setup. The 3000 ms run after setup button 6 lets pending work finish
  // before Restart, and both places must come back in order.
  TapButton(kRepeaters, 10);
  ASSERT_EQ(Page(), kPageSetup);
  TapButton(kSetup, 6);
  RunMs(3000);
  Restart();
  EXPECT_EQ(c_->Products.RepeaterList[0], 0x00D00001u);
  EXPECT_EQ(c_->Products.RepeaterList[1], 0x00D00002u);
}

TEST_F(SelectionPagesTest, TheKnobListScrollsAndPicks) {
  OpenKnobList("Climax Logging");
  EXPECT_TRUE(TitleShows(kKnobList, "Select From List"));

  // KnobRow is static, so it can be used like a plain function.
  const auto row = KnobRow;
  // The middle of three starts in the middle row.
  EXPECT_TRUE(LabelShows(row(1), "Alco"));
  EXPECT_TRUE(LabelShows(row(2), "Baldwin"));
  // A knob value of 1000 scrolls to the last locomotive. Rows 3 and 4 below it stay undrawn
  // because no name follows.
  c_->KnobValue = 1000;
  RunMs(200);
  EXPECT_TRUE(LabelShows(row(2), "Climax L")) << "names are cut to eight characters";
  EXPECT_TRUE(LabelShows(row(1), "Baldwin"));
  EXPECT_FALSE(Drawn(row(3)));
  EXPECT_FALSE(Drawn(row(4)));

  // Button 2 selects the name in the middle row, which here is the third locomotive at 0x00AB0003.
  TapButton(kKnobList, 2);
  EXPECT_NE(c_->Control.LocomotiveSlotFind(0x00AB0003), nullptr);
  EXPECT_EQ(c_->Products.LastSelectedProducts[0], 0x00AB0003u);
}

TEST_F(SelectionPagesTest, AKnobListNameWiderThanItsRowStaysInsideIt) {
  OpenKnobList("WWWW Mogul");

  // Nothing but the rows lies between the knob marks (x 50-90) and the
  // select button (x 226 on), over the rows' height (y 42-181).
  const auto besideTheRows = [this] {
    for (int y = 42; y < 182; ++y) {
      // These columns lie just right of the knob marks and just left of the select button. Any
      // non-white pixel there means text spilled out of a row.
      for (int x : {91, 95, 100, 219, 222, 225}) {
        if (Pixel(x, y) != Colour(0xFFFF)) return true;
      }
    }
    return false;
  };
  // The wide name in the lowest but one row, then through the middle row
  // to the top as the knob moves the list.
  EXPECT_FALSE(besideTheRows());
  // The knob goes to the end, back to the start, and to the end again, with a redraw after each
  // move so every position is checked.
  for (const std::uint16_t knob : {0, 1000, 0}) {
    c_->KnobValue = knob;
    RunMs(200);
    EXPECT_FALSE(besideTheRows()) << "knob " << knob;
  }
  // At the end the wide name sits in row 2, and only six characters of it fit.
  c_->KnobValue = 1000;
  RunMs(200);
  EXPECT_TRUE(LabelShows(KnobRow(2), "WWWW M")) << "as many characters as fit";
}

TEST_F(SelectionPagesTest, KnobListWithoutLocomotivesSelectsNothing) {
  ToMainPage();
  // With no locomotives the knob list is empty. Its select button must keep the page open and
  // leave the last-selected list at zero, and button 1 returns to main.
  TapButton(kMain, 3);
  TapButton(kSelect, 7);
  ASSERT_EQ(Page(), kPageKnobSelectList);
  TapButton(kKnobList, 2);
  EXPECT_EQ(Page(), kPageKnobSelectList);
  EXPECT_EQ(c_->Products.LastSelectedProducts[0], 0u);
  TapButton(kKnobList, 1);
  EXPECT_EQ(Page(), kPageMain);
}

TEST_F(SelectionPagesTest, RemovalPickOfALastSelectedProductEmptiesTheList) {
  ToMainPage();
  Add(Product(0x00500001, PRODUCT_ACCESSORY_MODULE, "Yard Throat"));
  // The second address has no product record. Picking the first for removal must still clear the
  // whole six-entry list to zeros.
  c_->Products.LastSelectedProductsAdd(0x00500001);
  c_->Products.LastSelectedProductsAdd(0x00AB0009);
  // Main button 10 opens tools and tools button 4 opens the removal page. On that page, button 2
  // opens a selection page.
  TapButton(kMain, 10);
  TapButton(kTools, 4);
  ASSERT_EQ(Page(), kPageRemoveProductSelect);
  EXPECT_TRUE(TitleShows(kRemove, "Remove Product"));
  EXPECT_TRUE(LabelShows(Record(kRemove, 1, true), "Select a Catagory"));
  TapButton(kRemove, 2);
  ASSERT_EQ(Page(), kPageSelectProduct);
  TapTile(0);
  // The pick is stored in Selection, with the address and name taken from the tapped tile.
  EXPECT_EQ(c_->Selection.RemovalAddress, 0x00500001u);
  EXPECT_STREQ(c_->Selection.RemovalName.data(), "Yard Throat");
  EXPECT_EQ(c_->Products.LastSelectedProducts, (std::array<ProductAddress, 6>{}));
}

TEST_F(SelectionPagesTest, RemoveAllAsksThenEmptiesTheList) {
  ToMainPage();
  Add(Product(0x00AB0001, PRODUCT_LOCOMOTIVE, "Union Pacific 844"));
  TapButton(kMain, 10);
  TapButton(kTools, 4);
  // Button 7 asks for confirmation on the information page, button 2 answers yes, and 2000 ms lets
  // the removal run. Whatever the outcome, the information page must be showing afterwards.
  const auto removeAll = [&] {
    TapButton(kRemove, 7);
    ASSERT_EQ(Page(), kPageInformation);
    TapButton(kInformation, 2);  // Yes
    RunMs(2000);
    ASSERT_EQ(Page(), kPageInformation);
  };
  // At 20 the battery is too low.
  c_->BatteryLevel = 20;
  removeAll();
  // The refusal is shown on the information page, and the one product remains.
  EXPECT_TRUE(LabelShows(Record(kInformation, 3, true), "Information"));
  EXPECT_EQ(c_->Products.ProductListCount(), 1);
  TapButton(kInformation, 1);

  // At 21 the removal goes ahead: the list empties and no operation is left busy.
  c_->BatteryLevel = 21;
  removeAll();
  EXPECT_EQ(c_->Products.ProductListCount(), 0);
  EXPECT_EQ(c_->OperationBusy, 0);
  TapButton(kInformation, 1);
  ASSERT_EQ(Page(), kPageRemoveProductSelect);
  EXPECT_TRUE(Drawn(Record(kRemove, 7)));
  // The list is there again, empty.
  EXPECT_GE(c_->Fs.FsFindFile(ProductList::kFileName), 0);
  // Removing all again from an already empty list and then restarting must still leave zero
  // products.
  removeAll();
  TapButton(kInformation, 1);
  Restart();
  EXPECT_EQ(c_->Products.ProductListCount(), 0);
}

TEST_F(SelectionPagesTest, TextRowsReturnTheRowTouched) {
  ToMainPage();
  PageSelectText& page = c_->AllPages.SelectText;
  page.SetTitle("Select Action");
  page.SetReturnPage(kPageMain);
  // In rows mode, rows are 28 pixels high starting at y 30, so row r is tapped at y 30 + 28r + 14.
  page.UseRows();
  page.SelectTextAddRow(0, "Notch Up");
  page.SelectTextAddRow(1, "Brake");
  c_->Pages.RequestedPage = kPageSelectText;
  RunMs(200);
  ASSERT_EQ(Page(), kPageSelectText);
  EXPECT_TRUE(TitleShows("KE PageSelectText", "Select Action"));
  // The third row holds nothing to choose.
  Tap(160, 30 + 28 * 2 + 14);
  EXPECT_EQ(Page(), kPageSelectText);
  // Row 1 is tapped at y 72. The page returns to main and records both the row number and its
  // text.
  Tap(160, 30 + 28 + 14);
  EXPECT_EQ(Page(), kPageMain);
  EXPECT_EQ(page.SelectTextResult, kSelectTextChosen);
  EXPECT_EQ(page.ChosenRow, 1);
  EXPECT_STREQ(page.SelectTextGetChoice(), "Brake");
}

TEST_F(SelectionPagesTest, SixFilesOfferAnEmptyNextPage) {
  ToMainPage();
  // Six storage files of the same type. Their handles are passed in the order they were written.
  std::array<int, 6> files{};
  for (int i = 0; i < 6; ++i) {
    const std::string name = "Sound " + std::to_string(i);
    const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
    WriteStorageFile(name.c_str(), "Sound", "1", data);
    files[static_cast<std::size_t>(i)] = c_->Fs.FsFindFile(name.c_str());
  }
  PageSelectText& page = c_->AllPages.SelectText;
  page.SetTitle("Select Sound");
  page.SetReturnPage(kPageMain);
  page.UseFiles(files.data(), files.size());
  c_->Pages.RequestedPage = kPageSelectText;
  RunMs(200);
  const Widget next = Record("KE PageSelectText", 3), previous = Record("KE PageSelectText", 2);
  EXPECT_TRUE(Drawn(next));
  EXPECT_FALSE(Drawn(previous));
  // The sixth row is described by hand: y = 30 + 28*5 = 170, full screen width, 28 high.
  Widget sixth;
  sixth.y = 30 + 28 * 5;
  sixth.width = 320;
  sixth.height = 28;
  sixth.font = 2;
  sixth.background = 0xC638;
  EXPECT_TRUE(LabelShows(sixth, "Sound 5"));
  // With exactly six files the next button is still offered. The next page is empty, and a tap on
  // its first row keeps the page open.
  Tap(next.x + next.width / 2, next.y + next.height / 2);
  EXPECT_EQ(Page(), kPageSelectText);
  EXPECT_FALSE(Drawn(next));
  EXPECT_TRUE(Drawn(previous));
  for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, 30 + 14), Colour(0xFFFF)) << "an empty page";
  Tap(160, 44);
  EXPECT_EQ(Page(), kPageSelectText);
}

}  // namespace
}  // namespace zk
