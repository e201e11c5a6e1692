#pragma once

// A whole controller on the demo layout, its power supply and accessory
// modules in the product list as a search would have put them there, worked
// through touches on its screen while the layout runs on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_layout.h"

namespace zk::test {

class DemoLayoutFixture : public ControllerFixture {
 public:
  static constexpr std::uint32_t kController = 0x12345678;
  static constexpr const char* kKeyboard = "KE PageKeyboardAlphaNumeric";

 protected:
  void SetUp() override {
    std::string error;
    const auto demo =
        ReadLayoutFile(ResourceFolder().parent_path() / "virtual-layouts" / "demo.json", error);
    ASSERT_TRUE(demo) << error;
    products_ = demo->products;
    layout_ = std::make_unique<VirtualLayout>(*demo);
    c_ = &layout_->World().AddController({host_, guard_, storage_, disk_}, kController)->Controller;
    Run(100);
    TapAt(160, 120);  // past the start page
    ASSERT_EQ(Page(), kPageMain);
    ListDemoDevices();
  }

  // The demo's power supply and modules in the product list, as a search
  // would have put them there.
  void ListDemoDevices() {
    std::vector<ProductRecord> records;
    for (const ProductDescription& product : products_) {
      if (product.kind != 2 && product.kind != 4) continue;
      records.push_back(RecordOf(product.address));
    }
    WriteList(records);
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
  ProductRecord RecordOf(std::uint32_t address) const {
    ProductRecord record;
    for (const ProductDescription& product : products_) {
      if (product.address != address) continue;
      record.Address = address;
      record.Kind = product.kind;
      CopyText(record.Model, product.model.c_str());
      CopyText(record.Name, product.name.c_str());
      CopyText(record.Password, product.password.c_str());
    }
    return record;
  }

  void Run(int ms) { layout_->World().RunMs(static_cast<std::uint64_t>(ms)); }
  bool RunUntil(const std::function<bool()>& done, int limitMs = 5000) {
    VirtualWorld& world = layout_->World();
    const std::uint64_t end = world.Now() + static_cast<std::uint64_t>(limitMs);
    while (!done()) {
      if (world.Now() >= end) return false;
      world.Step();
    }
    return true;
  }
  // A finger on the screen, the layout running on meanwhile.
  void TapAt(int x, int y) {
    PressAt(x, y);
    TouchInput& t = c_->Touch;
    t.TouchState = 1;
    t.TouchPending = 1;
    layout_->World().Step();
    Run(210);
  }
  void PressAt(int x, int y) {
    TouchInput& t = c_->Touch;
    t.TouchX = t.TouchDownX = static_cast<std::int16_t>(x);
    t.TouchY = t.TouchDownY = static_cast<std::int16_t>(y);
    t.TouchState = 0;
    t.TouchPending = 1;
    layout_->World().Step();
  }
  void TapOn(const char* layout, int record) {
    const Widget w = Record(layout, record);
    TapAt(w.x + w.width / 2, w.y + w.height / 2);
  }
  void Type(const std::vector<int>& keys) {
    for (int key : keys) TapAt(32 * (key % 10) + 16, 60 + 41 * (key / 10) + 20);
    TapOn(kKeyboard, 0);  // OK
  }

  // The module as the layout reports it ("layout-state").
  nlohmann::json Module(std::uint32_t address) const {
    const nlohmann::json state = layout_->State();
    for (const nlohmann::json& product : state["products"]) {
      if (product["address"] == address) return product;
    }
    return {};
  }
  // True when the record's rectangle shows exactly `image` of its source.
  bool ButtonShows(const char* layout, int record, std::uint16_t image) {
    Widget w = Record(layout, record);
    w.ImageNumber = image;
    auto scratch = std::make_unique<FrameBuffer>();
    Drawing drawing(*scratch, c_->Fs);
    Widgets widgets(drawing);
    widgets.SetLayoutName(layout);
    if (widgets.DrawWidget(w) != 1) return false;
    for (int y = w.y; y < w.y + w.height && y < FrameBuffer::kHeight; ++y) {
      for (int x = w.x; x < w.x + w.width && x < FrameBuffer::kWidth; ++x) {
        if (Pixel(x, y) != scratch->Cell(x, y)) return false;
      }
    }
    return true;
  }
  Widget Field(const char* layout, int record) { return Record(layout, record, true); }

  std::vector<ProductDescription> products_;
  std::unique_ptr<VirtualLayout> layout_;
};

}  // namespace zk::test
