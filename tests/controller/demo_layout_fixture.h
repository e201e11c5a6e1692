#pragma once

// A whole controller among simulated products, worked through touches on its
// screen while the products run on; most tests take the demo layout, with
// its power supply and accessory modules in the product list as a search
// would have put them there.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_layout.h"
#include "virtual/virtual_world.h"

namespace zk::test {

// The controller `c_` in the world `world_` points to, which the deriving
// fixture makes.
class WorldFixture : public ControllerFixture {
 public:
  static constexpr const char* kKeyboard = "KE PageKeyboardAlphaNumeric";
  static constexpr const char* kButtonsRead =
      "Button setup changed. Go to Adjustments (Round button on the left) and press Save.";

 protected:
  void Run(int ms) { world_->RunMs(static_cast<std::uint64_t>(ms)); }
  bool RunUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const std::uint64_t end = world_->Now() + static_cast<std::uint64_t>(limitMs);
    while (!done()) {
      if (world_->Now() >= end) return false;
      world_->Step();
    }
    return true;
  }
  // A finger on the screen, the world running on meanwhile.
  void TapAt(int x, int y) {
    PressAt(x, y);
    TouchInput& t = c_->Touch;
    t.TouchState = 1;
    t.TouchPending = 1;
    world_->Step();
    Run(tapSettleMs_);
  }
  void PressAt(int x, int y) {
    TouchInput& t = c_->Touch;
    t.TouchX = t.TouchDownX = static_cast<std::int16_t>(x);
    t.TouchY = t.TouchDownY = static_cast<std::int16_t>(y);
    t.TouchState = 0;
    t.TouchPending = 1;
    world_->Step();
  }
  void TapOn(const char* layout, int record) {
    const Widget w = Record(layout, record);
    TapAt(w.x + w.width / 2, w.y + w.height / 2);
  }
  void Type(const std::vector<int>& keys) {
    for (int key : keys) TapAt(32 * (key % 10) + 16, 60 + 41 * (key / 10) + 20);
    TapOn(kKeyboard, 0);  // OK
  }
  bool Showing(std::string_view text) const {
    return Page() == kPageInformation && c_->AllPages.Information.Message() == text;
  }

  void WriteList(const std::vector<ProductRecord>& records) {
    std::vector<std::uint8_t> data(2 + records.size() * ProductRecord::kSize);
    PutU16(data, 0, static_cast<std::uint16_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
      records[i].ToBytes(
          std::span(data).subspan(2 + i * ProductRecord::kSize).first<ProductRecord::kSize>());
    }
    WriteStorageFile(ProductList::kFileName, ProductList::kFileName, ProductList::kFileVersion,
                     data);
  }
  // Searches from the main page until `address` is listed, one product a
  // search.
  void SearchUntilListed(std::uint32_t address) {
    for (int i = 0; i < 12 && !c_->Products.ProductListContains(address); ++i) {
      TapOn("KE PageMain", 2);
      ASSERT_EQ(Page(), kPageSearchForNewProducts);
      ASSERT_TRUE(RunUntil([&] { return !c_->Transfers.SearchRunning; }, 60000));
      Run(300);
      EXPECT_TRUE(Drawn(Record("KE PageSearchForNewProducts", 1))) << "back once done";
      TapOn("KE PageSearchForNewProducts", 1);
    }
    ASSERT_TRUE(c_->Products.ProductListContains(address));
  }
  // The tile that shows `name` on the selection page touched.
  void TapTile(const char* name) {
    int tile = -1;
    for (int i = 0; i < 6 && tile < 0; ++i) {
      if (LabelShows(Field("KE PageSelectProduct", i + 1), name)) tile = i;
    }
    ASSERT_GE(tile, 0) << name << " has no tile";
    TapAt((tile % 2) * 160 + 80, 24 + (tile / 2) * 60 + 20);
  }
  // The locomotive named `name` picked from its tile on the selection page,
  // and the message that its buttons were read dismissed.
  void DriveListed(const char* name) {
    TapOn("KE PageMain", 3);
    ASSERT_EQ(Page(), kPageSelectProduct);
    TapTile(name);
    ASSERT_TRUE(RunUntil([&] { return Showing(kButtonsRead); }, 60000));
    TapOn("KE PageInformation", 1);  // "Exit"
    ASSERT_EQ(Page(), kPageControlLocomotive);
  }

  // The product as the world reports it ("layout-state").
  nlohmann::json Product(std::uint32_t address) const {
    for (const nlohmann::json& product : world_->ProductStates()) {
      if (product.value("address", 0U) == address) return product;
    }
    ADD_FAILURE() << "no product " << address;
    return {};
  }
  // True when the record's rectangle shows exactly `image` of its source.
  bool ButtonShows(const char* layout, int record, std::uint16_t image) {
    Widget w = Record(layout, record);
    w.ImageNumber = image;
    return WidgetShows(layout, w);
  }
  // True when the widget's rectangle shows exactly its picture of `layout`;
  // `firstRow` skips the rows above it.
  bool WidgetShows(const char* layout, const Widget& w, int firstRow = 0) {
    auto scratch = std::make_unique<FrameBuffer>();
    Drawing drawing(*scratch, c_->Fs);
    Widgets widgets(drawing);
    widgets.SetLayoutName(layout);
    if (widgets.DrawWidget(w) != 1) return false;
    for (int y = w.y + firstRow; y < w.y + w.height && y < FrameBuffer::kHeight; ++y) {
      for (int x = w.x; x < w.x + w.width && x < FrameBuffer::kWidth; ++x) {
        if (Pixel(x, y) != scratch->Cell(x, y)) return false;
      }
    }
    return true;
  }
  Widget Field(const char* layout, int record) { return Record(layout, record, true); }

  VirtualWorld* world_ = nullptr;
  // How long a tap lets the world run on after the finger is lifted.
  int tapSettleMs_ = 210;
};

class DemoLayoutFixture : public WorldFixture {
 public:
  static constexpr std::uint32_t kController = 0x12345678;

 protected:
  void SetUp() override {
    std::string error;
    const auto demo =
        ReadLayoutFile(ResourceFolder().parent_path() / "virtual-layouts" / "demo.json", error);
    ASSERT_TRUE(demo) << error;
    products_ = demo->products;
    layout_ = std::make_unique<VirtualLayout>(*demo);
    world_ = &layout_->World();
    WorldController* node = world_->AddController({host_, guard_, storage_, disk_}, kController);
    ASSERT_NE(node, nullptr);
    c_ = &node->Controller;
    Run(100);
    TapAt(160, 120);  // past the start page
    ASSERT_EQ(Page(), kPageMain);
    ListDemoProducts();
  }

  // Which of the demo's products are in the product list from the start:
  // the power supply and the modules unless a test says otherwise.
  virtual bool Listed(const ProductDescription& product) const {
    return product.kind == 2 || product.kind == 4;
  }
  // Those products in the product list, as a search would have put them there.
  void ListDemoProducts() {
    std::vector<ProductRecord> records;
    for (const ProductDescription& product : products_) {
      if (Listed(product)) records.push_back(RecordOf(product.address));
    }
    WriteList(records);
  }
  ProductRecord RecordOf(std::uint32_t address) const {
    ProductRecord record;
    for (const ProductDescription& product : products_) {
      if (product.address != address) continue;
      record.Address = address;
      record.Kind = product.kind;
      record.Capabilities = product.capabilities;
      CopyText(record.Model, product.model.c_str());
      CopyText(record.Name, product.name.c_str());
      CopyText(record.Password, product.password.c_str());
      CopyText(record.PictureName, product.picture.c_str());
    }
    return record;
  }

  // From the message a setup page ended with: the home button leads to the
  // main page, and from a page after it again.
  void ExpectTheHomeButtonWorks() {
    c_->GoHome();
    Run(300);
    EXPECT_EQ(Page(), kPageMain);
    c_->Pages.RequestedPage = kPageTools;
    Run(300);
    c_->GoHome();
    Run(300);
    EXPECT_EQ(Page(), kPageMain) << "the home button works again";
  }

  // An operation of the transfer engine that ends with a message: a product
  // the layout does not have is asked for its files.
  static constexpr const char* kNoResponse = "No Response to RF Signal!";
  void StartAFailingTransfer() {
    TransferEngine& engine = c_->Transfers;
    ASSERT_EQ(engine.TransferEnterFileMode(), 1);
    ASSERT_EQ(engine.TransferStartTakeControlForUpdate(0x00FFFF01, "", "Sounds"), 1);
  }

  std::vector<ProductDescription> products_;
  std::unique_ptr<VirtualLayout> layout_;
};

}  // namespace zk::test
