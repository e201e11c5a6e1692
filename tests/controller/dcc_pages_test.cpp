// The DCC command station pages on a whole controller on the demo layout:
// the station is chosen on the selection page, watched, set up and
// inspected on its own pages, a DCC locomotive is added on the DCC page by
// its address, driven through the station and renamed, all by touches and
// the knob; the station's own state is read back as the layout reports it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/demo_layout_fixture.h"
#include "core/system_mode.h"
#include "devices/device_records.h"
#include "products/product_list.h"
#include "radio/transfer_engine.h"
#include "ui/pages/devices/page_dcc_cs_information.h"

namespace zk {
namespace {

constexpr std::uint32_t kStation = 0x00CC0001;
constexpr std::uint16_t kSwitcher = 3;
constexpr std::uint16_t kMainline = 1234;
constexpr const char* kMain = "KE PageMain";
constexpr const char* kTools = "KE PageTools";
constexpr const char* kDcc = "KE PageDcc";
constexpr const char* kControl = "KE PageControlDccCs";
constexpr const char* kInformation = "KE PageDccCsInformation";
constexpr const char* kSetup = "KE PageProductBasicSetup";
constexpr const char* kLocomotive = "KE PageControlLocomotive";
constexpr const char* kNumericKeyboard = "KE PageKeyboardNumeric";
constexpr const char* kProgress = "KE PageProgress";
constexpr int kNumericOk = 13, kNumericCancel = 14;

class DccPagesTest : public test::DemoLayoutFixture {
 protected:
  // The station alone in the product list, as a search would have put it
  // there.
  void SetUp() override {
    DemoLayoutFixture::SetUp();
    WriteList({StationRecord()});
  }
  ProductRecord StationRecord() const {
    ProductRecord station = RecordOf(kStation);
    for (const ProductDescription& product : products_) {
      if (product.address == kStation) CopyText(station.PictureName, product.picture.c_str());
    }
    return station;
  }

  // Digits on the number keyboard (its records 0-9), then OK.
  void TypeNumber(const char* digits) {
    for (const char* d = digits; *d != '\0'; ++d) TapOn(kNumericKeyboard, *d - '0');
    TapOn(kNumericKeyboard, kNumericOk);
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
  // Its basic setup page, once the station's settings have been read.
  void OpenStationSetup() {
    TapOn(kControl, 5);
    ASSERT_EQ(Page(), kPageProductBasicSetup);
    ASSERT_TRUE(RunUntil([&] { return State().ProductName[0] != '\0'; }));
    Run(200);
  }
  void OpenDccPage() {
    TapOn(kMain, 10);
    ASSERT_EQ(Page(), kPageTools);
    TapOn(kTools, 7);
    ASSERT_EQ(Page(), kPageDcc);
  }
  // The main page's locomotives, then the first tile, until it is driven.
  void TakeFirstLocomotive() {
    TapOn(kMain, 3);
    ASSERT_EQ(Page(), kPageSelectProduct);
    TapAt(80, 54);
    ASSERT_TRUE(RunUntil([&] { return c_->KnobTarget != nullptr; }));
    Run(200);
    ASSERT_EQ(Page(), kPageControlLocomotive);
  }

  // Function button i of the locomotive control page.
  static Widget FunctionButton(int i) {
    return Widget{.x = static_cast<std::int16_t>(65 * (i % 4)),
                  .y = static_cast<std::int16_t>(i < 4 ? 158 : 200),
                  .width = 60,
                  .height = 40};
  }

  nlohmann::json Station() const { return Product(kStation); }
  nlohmann::json TrackLocomotive(std::uint16_t address) const {
    const nlohmann::json station = Station();
    for (const nlohmann::json& loco : station["dccLocomotives"]) {
      if (loco["address"] == address) return loco;
    }
    return {};
  }
  DccStationState& State() const { return c_->Devices.DccStation.State; }
  ProductRecord ListRecord(ProductAddress address) const {
    ProductRecord record;
    EXPECT_TRUE(c_->Products.ProductListFind(address, record)) << address;
    return record;
  }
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
  EXPECT_TRUE(LabelShows(Field(kInformation, 3), "DCC-1, Rev 1.00"))
      << "a program the controller has no file for, named after the model";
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
  EXPECT_TRUE(LabelShows(Field(kNumericKeyboard, 1), "DCC Address"));
  EXPECT_TRUE(LabelShows(Field(kNumericKeyboard, 2), "9999"));
  EXPECT_TRUE(LabelShows(Field(kNumericKeyboard, 3), "1"));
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
  TakeFirstLocomotive();
  EXPECT_EQ(TrackLocomotive(kMainline)["controller"], kController);
  // It came with the default buttons: eight on the first button page.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Drawn(FunctionButton(i))) << i;

  c_->KnobValue = 600;
  Run(400);
  TapAt(40, 12);  // the direction area
  Run(300);
  const nlohmann::json driven = TrackLocomotive(kMainline);
  EXPECT_EQ(driven["speed"], 600);
  EXPECT_EQ(driven["direction"], 0);
  EXPECT_EQ(TrackLocomotive(kSwitcher)["speed"], 0) << "the other locomotive is untouched";
}

// A DCC locomotive reports no status: it does not show what the radio
// locomotive driven before it reported.
TEST_F(DccPagesTest, ADccLocomotiveTakenAfterARadioLocomotiveShowsNoneOfItsStatus) {
  constexpr std::uint32_t kUnionPacific = 0x00AB0001;
  ProductRecord dcc;
  dcc.Address = kMainline;
  dcc.Kind = PRODUCT_DCC_LOCOMOTIVE;
  CopyText(dcc.Name, "No Name");
  CopyText(dcc.PictureName, "KE Loco");
  WriteList({StationRecord(), RecordOf(kUnionPacific), dcc});
  SimulatedProduct& unionPacific = *layout_->World().FindProduct(kUnionPacific);
  ASSERT_TRUE(unionPacific.SetStatus("readings.volume", 80));
  ASSERT_TRUE(unionPacific.SetStatus("faults.faultWord", 0x0001));
  TakeStation();
  TapOn(kControl, 4);

  DriveListed("Union Pacific 844");
  const Widget percent1 = Field(kLocomotive, 5), percent2 = Field(kLocomotive, 6);
  const Widget fault = Record(kLocomotive, 8);
  ASSERT_TRUE(RunUntil([&] { return LabelShows(percent2, "80%"); }));
  EXPECT_TRUE(Drawn(fault));

  TapOn(kLocomotive, 3);  // the main page
  ASSERT_EQ(Page(), kPageMain);
  TapOn(kMain, 3);
  TapTile("No Name");
  ASSERT_TRUE(RunUntil([&] { return TrackLocomotive(kMainline)["controller"] == kController; }));
  Run(300);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  EXPECT_TRUE(LabelShows(percent1, "0%"));
  EXPECT_TRUE(LabelShows(percent2, ""));
  EXPECT_FALSE(Drawn(fault));
}

TEST_F(DccPagesTest, ACancelledAddressKeyboardLeavesTheControllerRunning) {
  TakeStation();
  TapOn(kControl, 4);
  OpenDccPage();
  TapOn(kDcc, 4);
  ASSERT_EQ(Page(), kPageKeyboardNumeric);
  EXPECT_EQ(c_->SystemMode, kModeNormal) << "nothing runs while the address is typed";
  TapOn(kNumericKeyboard, kNumericCancel);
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

TEST_F(DccPagesTest, TheStationRenamedOnItsSetupPageKeepsItsNameThroughAPowerCycle) {
  TakeStation();
  OpenStationSetup();
  EXPECT_TRUE(LabelShows(Field(kSetup, 0), "Basic Setup"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "Yard Command Station"));
  EXPECT_FALSE(Drawn(Record(kSetup, 7))) << "a station has no master volume";
  EXPECT_TRUE(Drawn(Record(kSetup, 6))) << "its password can be changed";

  // A new name is stored in the station at once, and listed.
  TapOn(kSetup, 5);
  ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
  Type({24, 0, 17, 3});  // "Yard"
  ASSERT_EQ(Page(), kPageProductBasicSetup);
  EXPECT_EQ(c_->OperationBusy, 1);
  EXPECT_FALSE(Drawn(Record(kSetup, 4))) << "no way back while the name is stored";
  ASSERT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }, 10000));
  EXPECT_TRUE(Drawn(Record(kSetup, 4)));
  EXPECT_EQ(Station()["name"], "Yard");
  EXPECT_STREQ(ListRecord(kStation).Name.data(), "Yard");
  EXPECT_STREQ(ListRecord(kStation).PictureName.data(), "KE DCC") << "the picture stays";

  // A new password needs the save; the list keeps it to take the station with.
  TapOn(kSetup, 6);
  Type({15, 4, 18});  // "Pes"
  Run(300);
  EXPECT_TRUE(LabelShows(Field(kSetup, 2), "***"));
  TapOn(kSetup, 8);
  EXPECT_EQ(c_->OperationBusy, 1);
  ASSERT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }, 10000));
  EXPECT_STREQ(ListRecord(kStation).Password.data(), "Pes");

  // The station restarts with what it stored and is taken again with it.
  layout_->World().FindProduct(kStation)->PowerCycle();
  EXPECT_EQ(Station()["name"], "Yard");
  TapOn(kSetup, 4);  // back
  ASSERT_EQ(Page(), kPageControlDccCs);
  EXPECT_TRUE(LabelShows(Field(kControl, 1), "Yard"));
  ASSERT_TRUE(RunUntil([&] { return Station()["controller"] == kController; }, 10000));
  OpenStationSetup();
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "Yard"));
  EXPECT_STREQ(State().Password.data(), "Pes");

  // Home from the setup page lets the station go as its own page does.
  c_->GoHome();
  Run(300);
  EXPECT_EQ(Page(), kPageMain);
  EXPECT_EQ(State().StatusPollActive, 0);
  EXPECT_FALSE(c_->Devices.DccStation.Current());
}

// Another controller takes the station the moment its store lets it, while
// this one still waits for the store status: the message leaves the page,
// and the controller must not stay busy.
TEST_F(DccPagesTest, ControlTakenAwayDuringTheStationsSaveLeavesTheControllerFree) {
  TakeStation();
  OpenStationSetup();
  TapOn(kSetup, 8);
  ASSERT_EQ(c_->OperationBusy, 1);

  test::OwnServices own(ResourceFolder());
  Controller& second = layout_->World().AddController(own.Services(), kController + 1)->Controller;
  DccCommandStation& other = second.Devices.DccStation;
  other.Choose(StationRecord());
  bool busyWhenTaken = false;
  ASSERT_TRUE(RunUntil([&] {
    if ((other.State.ControlFlags & kDccStorageBusy) != 0) {
      other.State.ControlFlags &= static_cast<std::uint16_t>(~kDccStorageBusy);
      other.TakeControl();
    }
    busyWhenTaken = c_->OperationBusy != 0;
    return (other.State.ControlFlags & kDccControlGranted) != 0;
  }));
  EXPECT_TRUE(busyWhenTaken) << "taken while the save still ran";
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageInformation; }));
  EXPECT_EQ(std::string(c_->AllPages.Information.Message()), "Control taken away!");
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(State().StatusPollActive, 0);

  // The home button and the selection page answer again.
  c_->Pages.RequestedPage = kPageTools;
  Run(300);
  c_->GoHome();
  Run(300);
  ASSERT_EQ(Page(), kPageMain);
  TapOn(kMain, 5);
  EXPECT_EQ(Page(), kPageSelectProduct);
}

// A DCC locomotive has no settings of its own: its name lives only in the
// product list, and the station hears nothing of it.
TEST_F(DccPagesTest, ADccLocomotiveIsRenamedFromItsControlPage) {
  WriteList({StationRecord(), DccLocomotiveRecord(kSwitcher)});
  TakeStation();
  TapOn(kControl, 4);
  TakeFirstLocomotive();
  EXPECT_TRUE(LabelShows(Field(kLocomotive, 0), "No Name"));

  TapOn(kLocomotive, 5);
  ASSERT_EQ(Page(), kPageProductBasicSetup);
  Run(300);
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "No Name"));
  EXPECT_FALSE(Drawn(Record(kSetup, 6))) << "no password";
  TapOn(kSetup, 5);
  Type({18, 7, 20, 13, 19, 4, 17});  // "Shunter"
  ASSERT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }));
  EXPECT_STREQ(ListRecord(kSwitcher).Name.data(), "Shunter");
  EXPECT_EQ(ListRecord(kSwitcher).Kind, PRODUCT_DCC_LOCOMOTIVE);
  EXPECT_EQ(Station()["name"], "Yard Command Station");

  TapOn(kSetup, 4);  // back
  ASSERT_EQ(Page(), kPageControlLocomotive);
  EXPECT_TRUE(LabelShows(Field(kLocomotive, 0), "Shunter"));
  EXPECT_EQ(TrackLocomotive(kSwitcher)["controller"], kController) << "still driven";
}

// A new user's first station, found by a search: DCC locomotives can be
// added at once, not only after the next start.
TEST_F(DccPagesTest, AStationFoundByASearchOffersTheDccPageAtOnce) {
  WriteList({});
  TapOn(kMain, 10);
  ASSERT_EQ(Page(), kPageTools);
  EXPECT_FALSE(Drawn(Record(kTools, 7))) << "no station known yet";
  TapOn(kTools, 3);
  SearchUntilListed(kStation);
  TapOn(kMain, 10);
  ASSERT_EQ(Page(), kPageTools);
  EXPECT_TRUE(Drawn(Record(kTools, 7)));
  OpenDccPage();
}

// The station restarts under a DCC locomotive being driven and refuses its
// next command: the locomotive is announced to it again with the state the
// page shows, so that the track holds what the screen says.
TEST_F(DccPagesTest, ADccLocomotiveTheStationForgotIsAnnouncedToItAgain) {
  WriteList({StationRecord(), DccLocomotiveRecord(kSwitcher)});
  TakeStation();
  TapOn(kControl, 4);
  TakeFirstLocomotive();
  c_->KnobValue = 400;
  Run(400);
  ASSERT_EQ(TrackLocomotive(kSwitcher)["speed"], 400);

  layout_->World().FindProduct(kStation)->PowerCycle();
  ASSERT_EQ(TrackLocomotive(kSwitcher)["speed"], 0);
  c_->KnobValue = 500;
  Run(1000);
  EXPECT_EQ(TrackLocomotive(kSwitcher)["controller"], kController);
  EXPECT_EQ(TrackLocomotive(kSwitcher)["speed"], 500);
  EXPECT_TRUE(LabelShows(Field(kLocomotive, 1), "50.0%"));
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
