// The DCC command station pages on a whole controller on the demo layout:
// the station is chosen on the selection page, watched and inspected on its
// own pages, a DCC locomotive is added on the DCC page by its address and
// driven through the station, all by touches and the knob; the station's
// own state is read back as the layout reports it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "core/system_mode.h"
#include "devices/device_records.h"
#include "radio/transfer_engine.h"
#include "ui/pages/devices/page_dcc_cs_information.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_layout.h"

namespace zk {
namespace {

constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kStation = 0x00CC0001;
constexpr std::uint16_t kMainline = 1234;
constexpr const char* kMain = "KE PageMain";
constexpr const char* kTools = "KE PageTools";
constexpr const char* kDcc = "KE PageDcc";
constexpr const char* kControl = "KE PageControlDccCs";
constexpr const char* kInformation = "KE PageDccCsInformation";
constexpr const char* kKeyboard = "KE PageKeyboardNumeric";
constexpr const char* kProgress = "KE PageProgress";
constexpr int kNumericOk = 13, kNumericCancel = 14;

class DccPagesTest : public test::ControllerFixture {
 protected:
  void SetUp() override {
    std::string error;
    const auto demo =
        ReadLayoutFile(ResourceFolder().parent_path() / "virtual-layouts" / "demo.json", error);
    ASSERT_TRUE(demo) << error;
    layout_ = std::make_unique<VirtualLayout>(*demo);
    // The station in the product list, as a search would have put it there.
    for (const ProductDescription& product : demo->products) {
      if (product.address != kStation) continue;
      station_.Address = kStation;
      station_.Kind = product.kind;
      CopyText(station_.Model, product.model.c_str());
      CopyText(station_.Name, product.name.c_str());
      CopyText(station_.PictureName, product.picture.c_str());
    }
    c_ = &layout_->World().AddController({host_, guard_, storage_, disk_}, kController)->Controller;
    Run(100);
    TapAt(160, 120);  // past the start page
    ASSERT_EQ(Page(), kPageMain);
    std::vector<std::uint8_t> list(2 + ProductRecord::kSize);
    PutU16(list, 0, 1);
    station_.ToBytes(std::span(list).subspan(2).first<ProductRecord::kSize>());
    WriteStorageFile(ProductList::kFileName, ProductList::kFileName, ProductList::kFileVersion,
                     list);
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
  // A finger on the screen and off again, the layout running on meanwhile.
  void TapAt(int x, int y) {
    TouchInput& t = c_->Touch;
    t.TouchX = t.TouchDownX = static_cast<std::int16_t>(x);
    t.TouchY = t.TouchDownY = static_cast<std::int16_t>(y);
    t.TouchState = 0;
    t.TouchPending = 1;
    layout_->World().Step();
    t.TouchState = 1;
    t.TouchPending = 1;
    layout_->World().Step();
    Run(210);
  }
  void TapOn(const char* layout, int record) {
    const Widget w = Record(layout, record);
    TapAt(w.x + w.width / 2, w.y + w.height / 2);
  }
  // Digits on the number keyboard (its records 0-9), then OK.
  void TypeNumber(const char* digits) {
    for (const char* d = digits; *d != '\0'; ++d) TapOn(kKeyboard, *d - '0');
    TapOn(kKeyboard, kNumericOk);
  }
  Widget Field(const char* layout, int record, bool second = false) {
    return Record(layout, record, !second, second);
  }

  // The station's page, reached the way the user goes: the accessories
  // button of the main page, then the station's tile.
  void TakeStation() {
    TapOn(kMain, 5);
    ASSERT_EQ(Page(), kPageSelectProduct);
    TapAt(80, 54);  // the first tile
    ASSERT_EQ(Page(), kPageControlDccCs);
    ASSERT_TRUE(RunUntil([&] { return Station()["controller"] == kController; }));
    Run(300);
  }
  void OpenDccPage() {
    TapOn(kMain, 10);
    ASSERT_EQ(Page(), kPageTools);
    TapOn(kTools, 7);
    ASSERT_EQ(Page(), kPageDcc);
  }

  nlohmann::json Station() const {
    const nlohmann::json state = layout_->State();
    for (const nlohmann::json& product : state["products"]) {
      if (product["address"] == kStation) return product;
    }
    return {};
  }
  nlohmann::json TrackLocomotive(std::uint16_t address) const {
    const nlohmann::json station = Station();
    for (const nlohmann::json& loco : station["dccLocomotives"]) {
      if (loco["address"] == address) return loco;
    }
    return {};
  }
  const DccStationState& State() const { return c_->Devices.DccStation.State; }

  std::unique_ptr<VirtualLayout> layout_;
  ProductRecord station_;
};

TEST_F(DccPagesTest, TheStationIsWatchedOnItsPagesAndLetGoWhenTheyAreLeft) {
  TakeStation();
  EXPECT_TRUE(LabelShows(Field(kControl, 0), "Control DCC CS"));
  EXPECT_TRUE(LabelShows(Field(kControl, 1), "Yard Command Station"));
  EXPECT_EQ(State().StatusPollActive, 1);
  EXPECT_FALSE(Drawn(Record(kControl, 7))) << "no fault, no marker";

  TapOn(kControl, 6);
  ASSERT_EQ(Page(), kPageDccCsInformation);
  // The hardware line takes the caption's place, opaque and 240 wide.
  Widget hardware = Field(kInformation, 4);
  hardware.width = 240;
  hardware.flags = static_cast<std::uint8_t>(hardware.flags & ~kLabelTransparent);
  ASSERT_TRUE(RunUntil([&] { return LabelShows(hardware, "DCC-1 - DCC-1, Rev A"); }));
  EXPECT_TRUE(LabelShows(Field(kInformation, 3), ", Rev 1.00")) << "a program without a name";
  EXPECT_TRUE(LabelShows(Field(kInformation, 1), "OK - No Faults"));
  EXPECT_TRUE(LabelShows(Field(kInformation, 6), "35%"));
  // Level 140 is 40 of the bar's 155 above its floor of 100.
  const Widget level = Field(kInformation, 1, true);
  const int filled = level.x + level.width * 40 / 155;
  EXPECT_EQ(Pixel(filled - 2, level.y + level.height / 2), Colour(level.foreground));
  EXPECT_EQ(Pixel(filled + 2, level.y + level.height / 2), Colour(level.background));
  EXPECT_EQ(State().StatusPollActive, 1) << "kept among the station's pages";

  // A level below the bar's floor is kept as the floor: an empty bar.
  ASSERT_TRUE(layout_->World().FindProduct(kStation)->SetStatus("readings.level", 80));
  ASSERT_TRUE(RunUntil([&] { return State().LevelReading == 100; }));
  Run(200);
  EXPECT_EQ(Pixel(level.x + 1, level.y + level.height / 2), Colour(level.background));

  // A fault reaches both pages; its help is the power supply's topic.
  ASSERT_TRUE(layout_->World().FindProduct(kStation)->SetStatus("faults.faultWord", 0x0024));
  ASSERT_TRUE(RunUntil([&] { return State().FaultWord == 0x0024; }));
  Run(200);
  EXPECT_TRUE(LabelShows(Field(kInformation, 1), "Output Shorted"));
  TapOn(kInformation, 7);
  EXPECT_STREQ(c_->Help.topic.data(), "FaultEBX-75OutputShorted");
  EXPECT_EQ(c_->Help.returnPage, kPageDccCsInformation);
  c_->Pages.RequestedPage = kPageDccCsInformation;
  Run(200);
  TapOn(kInformation, 4);
  ASSERT_EQ(Page(), kPageControlDccCs);
  Run(200);
  EXPECT_TRUE(Drawn(Record(kControl, 7))) << "the fault marker";

  TapOn(kControl, 4);
  EXPECT_EQ(Page(), kPageMain);
  EXPECT_EQ(State().StatusPollActive, 0);
  EXPECT_FALSE(c_->Devices.DccStation.Current());
}

TEST_F(DccPagesTest, ADccLocomotiveAddedByItsAddressIsDrivenThroughTheStation) {
  TakeStation();
  TapOn(kControl, 4);
  OpenDccPage();
  EXPECT_TRUE(LabelShows(Field(kDcc, 0), "DCC"));

  TapOn(kDcc, 4);
  ASSERT_EQ(Page(), kPageKeyboardNumeric);
  EXPECT_TRUE(LabelShows(Field(kKeyboard, 1), "DCC Address"));
  EXPECT_TRUE(LabelShows(Field(kKeyboard, 2), "9999"));
  EXPECT_TRUE(LabelShows(Field(kKeyboard, 3), "1"));
  TypeNumber("1234");
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageProgress; }));
  ASSERT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }));
  EXPECT_EQ(c_->SystemMode, kModeNormal);
  ProductRecord added;
  ASSERT_TRUE(c_->Products.ProductListFind(kMainline, added));
  EXPECT_EQ(added.Kind, PRODUCT_DCC_LOCOMOTIVE);
  EXPECT_STREQ(added.Name.data(), "No Name");
  EXPECT_STREQ(added.PictureName.data(), "KE Loco");
  Run(200);
  TapOn(kProgress, 1);
  ASSERT_EQ(Page(), kPageDcc);

  // Chosen like any locomotive: the main page's locomotives, its tile.
  TapOn(kDcc, 3);
  TapOn(kTools, 3);
  TapOn(kMain, 3);
  ASSERT_EQ(Page(), kPageSelectProduct);
  TapAt(80, 54);
  ASSERT_TRUE(RunUntil([&] { return c_->KnobTarget != nullptr; }));
  Run(200);
  EXPECT_EQ(Page(), kPageControlLocomotive);
  EXPECT_EQ(TrackLocomotive(kMainline)["controller"], kController);

  c_->KnobValue = 600;
  Run(400);
  TapAt(40, 12);  // the direction area
  Run(300);
  const nlohmann::json driven = TrackLocomotive(kMainline);
  EXPECT_EQ(driven["speed"], 600);
  EXPECT_EQ(driven["direction"], 0);
  EXPECT_EQ(TrackLocomotive(3)["speed"], 0) << "the other locomotive is untouched";
}

TEST_F(DccPagesTest, ACancelledAddressKeyboardLeavesTheControllerRunning) {
  TakeStation();
  TapOn(kControl, 4);
  OpenDccPage();
  TapOn(kDcc, 4);
  ASSERT_EQ(Page(), kPageKeyboardNumeric);
  EXPECT_EQ(c_->SystemMode, kModeNormal) << "nothing runs while the address is typed";
  TapOn(kKeyboard, kNumericCancel);
  ASSERT_EQ(Page(), kPageDcc);
  Run(300);
  EXPECT_EQ(c_->SystemMode, kModeNormal);
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_FALSE(c_->Transfers.TransferRunning());

  // Stop all, which runs only in normal mode, comes to its end.
  TapOn(kDcc, 3);
  TapOn(kTools, 3);
  TapOn(kMain, 7);
  EXPECT_EQ(Page(), kPageStopAll);
  EXPECT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }, 10000));
}

TEST(DccCsInformationTest, AFaultOpensTheTopicOfItsLowestBit) {
  struct Case {
    std::uint16_t fault;
    const char* topic;
  };
  for (const Case test :
       {Case{0x0000, "FaultEBX-75NoFault"}, Case{0x0005, "FaultEBX-75PowerUpNoVoltage"},
        Case{0x0060, "FaultEBX-75HardwareOvervoltage"}, Case{0x0040, "FaultEBX-75FileError"},
        Case{0x0080, nullptr}, Case{0x8000, nullptr}}) {
    SCOPED_TRACE(test.fault);
    const char* topic = PageDccCsInformation::FaultTopic(test.fault);
    if (test.topic == nullptr) {
      EXPECT_EQ(topic, nullptr);
    } else {
      ASSERT_NE(topic, nullptr);
      EXPECT_STREQ(topic, test.topic);
    }
  }
}

}  // namespace
}  // namespace zk
