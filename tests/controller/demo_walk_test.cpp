// The demo layout as the README describes it, walked as a new user walks it:
// searched from an empty product list, every product found and shown with a
// picture under the main page's button the README names, and the products
// opened as it says.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller/demo_layout_fixture.h"
#include "devices/device_records.h"

namespace zk {
namespace {

constexpr const char* kMain = "KE PageMain";
constexpr const char* kSearch = "KE PageSearchForNewProducts";
constexpr int kMainSearch = 2, kMainLocomotives = 3, kMainTurnouts = 4, kMainAccessories = 5;
constexpr int kSearchBack = 1, kSearchPassword = 4, kKeyboardSymbols = 3;

constexpr std::uint32_t kUnionPacific = 0x00AB0001, kShay = 0x00AB0002, kK27 = 0x00AB0003;
constexpr std::uint32_t kGoose = 0x00AB0004, kEngineHouse = 0x00AB0005;
constexpr std::uint32_t kStation = 0x00CC0001, kRepeater = 0x00EE0001;
constexpr std::uint32_t kDepot = 0x00AB0203, kSummit = 0x00AB0202;

class DemoWalkTest : public test::DemoLayoutFixture {
 protected:
  DemoWalkTest() { tapSettleMs_ = 250; }
  // The controller starts with an empty product list.
  bool Listed(const ProductDescription& /*product*/) const override { return false; }

  // Searches from the main page, one product a search, until one finds
  // nothing new; the search page is left open, its password button enabled.
  void SearchUntilNothingNew() {
    for (int search = 0; search < 16; ++search) {
      const int before = c_->Products.ProductListCount();
      TapOn(kMain, kMainSearch);
      ASSERT_EQ(Page(), kPageSearchForNewProducts);
      ASSERT_TRUE(RunUntil([&] { return !c_->Transfers.SearchRunning; }, 60000));
      Run(300);
      if (c_->Products.ProductListCount() == before) return;
      TapOn(kSearch, kSearchBack);
      ASSERT_EQ(Page(), kPageMain);
    }
    FAIL() << "the searches never ended";
  }
  // Password, then "1234" on the keyboard (digits are the first symbols
  // keys), and the search that follows.
  void SearchWithPassword1234() {
    TapOn(kSearch, kSearchPassword);
    ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
    TapOn(kKeyboard, kKeyboardSymbols);
    Type({0, 1, 2, 3});
    ASSERT_EQ(Page(), kPageSearchForNewProducts);
    ASSERT_TRUE(RunUntil([&] { return !c_->Transfers.SearchRunning; }, 60000));
    Run(300);
    TapOn(kSearch, kSearchBack);
    ASSERT_EQ(Page(), kPageMain);
  }

  ProductRecord ListRecord(std::uint32_t address) const {
    ProductRecord record;
    EXPECT_TRUE(c_->Products.ProductListFind(address, record)) << address;
    return record;
  }
  std::string Name(std::uint32_t address) const {
    for (const ProductDescription& product : products_) {
      if (product.address == address) return product.name;
    }
    return {};
  }

  // The selection page opened from the main page's `button` lists exactly
  // `addresses`, each tile with its name and its own picture.
  void ExpectTiles(int button, const std::vector<std::uint32_t>& addresses) {
    TapOn(kMain, button);
    ASSERT_EQ(Page(), kPageSelectProduct);
    for (std::uint32_t address : addresses) {
      const ProductRecord record = ListRecord(address);
      int tile = -1;
      for (int i = 0; i < 6 && tile < 0; ++i) {
        if (LabelShows(Field("KE PageSelectProduct", i + 1), record.Name.data())) tile = i;
      }
      ASSERT_GE(tile, 0) << record.Name.data() << " has no tile";
      EXPECT_NE(std::string(record.PictureName.data()), "NotRecognized") << record.Name.data();
      EXPECT_TRUE(TileShows(tile, record.PictureName.data()))
          << record.Name.data() << " shows no picture " << record.PictureName.data();
    }
    for (int i = static_cast<int>(addresses.size()); i < 6; ++i) {
      const Widget tile{.x = static_cast<std::int16_t>((i % 2) * 160),
                        .y = static_cast<std::int16_t>(24 + (i / 2) * 60),
                        .width = 160,
                        .height = 60};
      EXPECT_FALSE(Drawn(tile)) << "tile " << i << " is empty";
    }
    c_->GoHome();
    Run(300);
    ASSERT_EQ(Page(), kPageMain);
  }
  // The tile's upper part, above its name, is the picture at two-thirds.
  bool TileShows(int tile, const char* picture) {
    const int file = c_->Fs.FsFindFile(picture);
    if (file < 0) return false;
    const int x = (tile % 2) * 160, y = 24 + (tile / 2) * 60;
    auto scratch = std::make_unique<FrameBuffer>();
    Drawing drawing(*scratch, c_->Fs);
    drawing.DrawImageReduced(file, x, y);
    for (int row = y; row < y + 40; ++row) {
      for (int column = x; column < x + 160; ++column) {
        if (Pixel(column, row) != scratch->Cell(column, row)) return false;
      }
    }
    return true;
  }
  // The accessory tile named `name` opens the accessory page with `screen`.
  void ExpectAccessoryScreen(std::uint32_t address, const char* screen) {
    TapOn(kMain, kMainAccessories);
    TapTile(Name(address).c_str());
    ASSERT_EQ(Page(), kPageAccessoryControl) << Name(address);
    ASSERT_TRUE(RunUntil([&] {
      return std::string(c_->AllPages.AccessoryControl.ScreenFileName()) == screen;
    })) << Name(address);
    c_->GoHome();
    Run(300);
    ASSERT_EQ(Page(), kPageMain);
  }
  void ExpectDriven(std::uint32_t address) {
    DriveListed(Name(address).c_str());
    EXPECT_EQ(Product(address)["controller"], kController) << Name(address);
    c_->GoHome();
    Run(300);
    ASSERT_EQ(Page(), kPageMain);
  }
};

TEST_F(DemoWalkTest, EveryProductIsFoundShownAndOpenedAsTheReadmeSays) {
  // Every product answers a search, but the K-27 only one with its password.
  SearchUntilNothingNew();
  EXPECT_FALSE(c_->Products.ProductListContains(kK27));
  SearchWithPassword1234();
  for (const ProductDescription& product : products_) {
    EXPECT_TRUE(c_->Products.ProductListContains(product.address)) << product.name;
  }
  // Two carry their own pictures, which the search fetched.
  EXPECT_STREQ(ListRecord(kUnionPacific).PictureName.data(), "UP 844");
  EXPECT_STREQ(ListRecord(kShay).PictureName.data(), "Shay 15");
  // The search put the repeater in the repeater list.
  EXPECT_EQ(c_->Products.RepeaterList[0], kRepeater);

  ExpectTiles(kMainLocomotives, {kUnionPacific, kShay, kK27, kGoose});
  ExpectTiles(kMainTurnouts, {0x00AB0201, kSummit});
  ExpectTiles(kMainAccessories, {0x00AB0101, kDepot, kEngineHouse, kStation, kRepeater});

  ExpectAccessoryScreen(kDepot, "Depot Panel");
  ExpectAccessoryScreen(kEngineHouse, "Engine House");
  ExpectDriven(kK27);
  ExpectDriven(kGoose);

  EXPECT_EQ(Product(kSummit)["activationTime"], 600);
  std::vector<int> dcc;
  const nlohmann::json station = Product(kStation);
  for (const nlohmann::json& locomotive : station["dccLocomotives"]) {
    dcc.push_back(locomotive["address"]);
  }
  EXPECT_EQ(dcc, (std::vector<int>{3, 1234}));
}

}  // namespace
}  // namespace zk
