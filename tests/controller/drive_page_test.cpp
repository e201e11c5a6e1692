// The locomotive control page and the stop all page on whole controllers:
// simulated locomotives on one virtual air, driven by touches and the knob,
// the screen checked at the places the pages draw.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "devices/device_records.h"
#include "products/button_definitions.h"
#include "radio/rf_commands.h"
#include "virtual/simulated_dcc_station.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr std::uint32_t kFirstController = 0x12345678;
constexpr std::uint32_t kSecondController = 0x12345679;
constexpr std::uint32_t kBigBoy = 0x00AB0001;
constexpr std::uint32_t kDoodlebug = 0x00AB0002;
constexpr const char* kLayout = "KE PageControlLocomotive";
constexpr const char* kButtonsRead =
    "Button setup changed. Go to Adjustments (Round button on the left) and press Save.";

// Where the page makes its function buttons.
constexpr std::array<int, 8> kButtonX{0, 65, 130, 195, 0, 65, 130, 195};
constexpr std::array<int, 8> kButtonY{158, 158, 158, 158, 200, 200, 200, 200};

ProductDescription Locomotive(std::uint32_t address, const char* name) {
  ProductDescription spec;
  spec.kind = SimulatedLocomotive::kKind;
  spec.address = address;
  spec.name = name;
  spec.model = "VD-3S";
  spec.picture = "KE Loco";
  return spec;
}

ProductRecord RecordOf(std::uint32_t address, std::uint8_t kind, const char* name) {
  ProductRecord record;
  record.Address = address;
  record.Kind = kind;
  CopyText(record.Model, kind == PRODUCT_CONTROLLER ? "DA-1" : "VD-3S");
  CopyText(record.Name, name);
  CopyText(record.PictureName, kind == PRODUCT_CONTROLLER ? "DA-1" : "KE Loco");
  return record;
}

class DrivePageTest : public test::ControllerFixture {
 protected:
  Controller& AddController(ControllerServices services, std::uint32_t identity) {
    WorldController* node = world_.AddController(services, identity);
    EXPECT_NE(node, nullptr);
    Run(100);
    return node->Controller;
  }
  Controller& First() {
    if (c_ == nullptr) {
      c_ = &AddController({host_, guard_, storage_, disk_}, kFirstController);
      TapAt(*c_, 160, 120);  // past the start page
      EXPECT_EQ(c_->Pages.CurrentPage, kPageMain);
    }
    return *c_;
  }
  Controller& Second() {
    if (second_ == nullptr) {
      secondServices_ = std::make_unique<test::OwnServices>(ResourceFolder());
      second_ = &AddController(secondServices_->Services(), kSecondController);
      TapAt(*second_, 160, 120);  // past the start page
      EXPECT_EQ(second_->Pages.CurrentPage, kPageMain);
    }
    return *second_;
  }

  void Run(int ms) { world_.RunMs(static_cast<std::uint64_t>(ms)); }
  bool RunUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const std::uint64_t end = world_.Now() + static_cast<std::uint64_t>(limitMs);
    while (!done()) {
      if (world_.Now() >= end) return false;
      world_.Step();
    }
    return true;
  }

  // A finger on the screen of `c`, the world running on meanwhile.
  void PressOn(Controller& c, int x, int y) {
    TouchInput& t = c.Touch;
    t.TouchX = t.TouchDownX = static_cast<std::int16_t>(x);
    t.TouchY = t.TouchDownY = static_cast<std::int16_t>(y);
    t.TouchState = 0;
    t.TouchPending = 1;
    world_.Step();
  }
  void ReleaseOn(Controller& c) {
    c.Touch.TouchState = 1;
    c.Touch.TouchPending = 1;
    world_.Step();
  }
  void TapAt(Controller& c, int x, int y) {
    PressOn(c, x, y);
    ReleaseOn(c);
    Run(210);
  }
  void TapOn(Controller& c, const char* layout, int record) {
    Controller* saved = c_;
    c_ = &c;
    const Widget w = Record(layout, record);
    c_ = saved;
    TapAt(c, w.x + w.width / 2, w.y + w.height / 2);
  }
  void TapFunction(Controller& c, int i) { TapAt(c, kButtonX[i] + 30, kButtonY[i] + 20); }

  // The product list of `c`.
  void List(Controller& c, const std::vector<ProductRecord>& records) {
    std::vector<std::uint8_t> data(2 + records.size() * ProductRecord::kSize);
    PutU16(data, 0, static_cast<std::uint16_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
      records[i].ToBytes(
          std::span(data).subspan(2 + i * ProductRecord::kSize).first<ProductRecord::kSize>());
    }
    Controller* saved = c_;
    c_ = &c;
    WriteStorageFile(ProductList::kFileName, ProductList::kFileName, ProductList::kFileVersion,
                     data);
    c_ = saved;
  }

  // "User Defined Buttons" holding `table` for `address` at version 0, the
  // version a fresh locomotive reports.
  void StoreButtons(std::uint32_t address, const ButtonDefinitions& table) {
    std::vector<std::uint8_t> file(1 + UserButtonsFile::kRecordSize);
    file[0] = 1;
    PutU32(file, 1, address);
    PutU16(file, 5, 0);
    for (std::size_t n = 0; n < table.size(); ++n) {
      WriteButtonDefinitionBytes(table[n], std::span(file)
                                               .subspan(7 + n * ButtonDefinition::kBytes)
                                               .first<ButtonDefinition::kBytes>());
    }
    WriteStorageFile(UserButtonsFile::kFileName, UserButtonsFile::kFileName, "1", file);
  }

  // As the selection page does: the locomotive picked, control taken and the
  // control page open.
  LocomotiveSlot* Drive(Controller& c, std::uint32_t address, const char* name) {
    LocomotiveSlot* slot = c.Control.LocomotiveSlotAdd(RecordOf(address, PRODUCT_LOCOMOTIVE, name));
    EXPECT_NE(slot, nullptr);
    if (slot == nullptr) return nullptr;
    c.Control.PickLocomotive(*slot);
    EXPECT_TRUE(RunUntil([&] { return c.KnobTarget == &slot->Speed; }));
    EXPECT_TRUE(RunUntil([&] { return c.Pages.CurrentPage == kPageControlLocomotive; }));
    return slot;
  }
  // The first take control reads the buttons from the locomotive, and says so.
  void AcceptButtonsRead(Controller& c) {
    ASSERT_TRUE(RunUntil([&] { return Showing(c, kButtonsRead); }));
    TapOn(c, "KE PageInformation", 1);  // "Exit"
    ASSERT_TRUE(RunUntil([&] { return c.Pages.CurrentPage == kPageControlLocomotive; }));
    Run(200);
  }
  void Turn(Controller& c, std::uint16_t value, int ms = 300) {
    c.KnobValue = value;
    Run(ms);
  }
  static bool Showing(const Controller& c, const std::string& text) {
    return c.Pages.CurrentPage == kPageInformation && c.AllPages.Information.Message() == text;
  }

  // True when `w`'s rectangle shows image `number` of its source, as drawn
  // alone on a white screen; `w` at its own size.
  bool ShowsImage(Widget w, std::uint16_t number) {
    auto scratch = std::make_unique<FrameBuffer>();
    Drawing drawing(*scratch, c_->Fs);
    drawing.SetCurrentColour(0xFFFF);
    drawing.FillRect(0, 0, FrameBuffer::kWidth, FrameBuffer::kHeight);
    Widgets widgets(drawing);
    widgets.LayoutName = c_->Ui.LayoutName;
    w.ImageNumber = number;
    if (widgets.DrawWidget(w) != 1) return false;
    for (int y = w.y; y < w.y + w.height; ++y) {
      for (int x = w.x; x < w.x + w.width; ++x) {
        if (scratch->Cell(x, y) != Pixel(x, y)) return false;
      }
    }
    return true;
  }
  Widget FunctionButton(int i) const {
    Widget w;
    w.x = static_cast<std::int16_t>(kButtonX[i]);
    w.y = static_cast<std::int16_t>(kButtonY[i]);
    w.width = 60;
    w.height = 40;
    w.ImageSource = kImageSourceButtons;
    return w;
  }
  Widget Lamp(int i) const {
    Widget w = FunctionButton(i);
    w.x = static_cast<std::int16_t>(w.x + 3);
    w.y = static_cast<std::int16_t>(w.y + 3);
    w.width = 11;
    w.height = 7;
    w.ImageSource = kImageSourceCommon;
    return w;
  }
  bool LampOn(int i) { return ShowsImage(Lamp(i), 24); }
  bool LampOff(int i) { return ShowsImage(Lamp(i), 23); }
  bool Blank(const Widget& w) { return !Drawn(w); }

  VirtualWorld world_;
  Controller* second_ = nullptr;
  std::unique_ptr<test::OwnServices> secondServices_;
};

TEST_F(DrivePageTest, DrivesReversesAndSwitchesFunctionsFromThePage) {
  SimulatedLocomotive& loco = world_.AddProduct<SimulatedLocomotive>(
      Locomotive(kBigBoy, "Southern Pacific Daylight 4449X"));
  Controller& c = First();
  List(c, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Southern Pacific Daylight 4449X")});
  LocomotiveSlot* slot = Drive(c, kBigBoy, "Southern Pacific Daylight 4449X");
  ASSERT_NE(slot, nullptr);
  AcceptButtonsRead(c);

  EXPECT_TRUE(LabelShows(Record(kLayout, 3, true), "Control Locomotive"));
  EXPECT_TRUE(LabelShows(Record(kLayout, 0, true), "Southern Pacific Daylight 4449X"));
  EXPECT_TRUE(ShowsImage(Record(kLayout, 0), 11)) << "forward";
  // The buttons the locomotive holds: its picture, its lamp and its name.
  const ButtonDefinitions& defaults = DefaultButtonDefinitions();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.Control.ButtonDefinitions[i].ButtonIcon, defaults[i].ButtonIcon);
    EXPECT_TRUE(LampOff(i));
  }
  EXPECT_TRUE(Blank(Record(kLayout, 7))) << "no unlink while not linked";
  EXPECT_TRUE(Blank(Record(kLayout, 8))) << "no fault";

  // The knob's speed on the label and on the locomotive.
  struct Speed {
    std::uint16_t knob;
    const char* shown;
  };
  for (const Speed& t : {Speed{456, "45.6%"}, Speed{1000, "100.0%"}, Speed{500, "50.0%"}}) {
    Turn(c, t.knob);
    EXPECT_TRUE(LabelShows(Record(kLayout, 1, true), t.shown)) << t.shown;
    EXPECT_EQ(loco.Speed(), t.knob);
  }

  // The arrow and the area at the top left both reverse.
  TapOn(c, kLayout, 0);
  EXPECT_EQ(loco.Direction(), 0);
  EXPECT_TRUE(ShowsImage(Record(kLayout, 0), 12));
  TapAt(c, 70, 20);
  EXPECT_EQ(loco.Direction(), 1);

  // A latching light on and off; the momentary horn only while held.
  TapFunction(c, 0);
  EXPECT_EQ(loco.Functions(), 0x0001);
  EXPECT_TRUE(LampOn(0));
  TapFunction(c, 0);
  EXPECT_EQ(loco.Functions(), 0x0000);
  EXPECT_TRUE(LampOff(0));
  PressOn(c, kButtonX[4] + 30, kButtonY[4] + 20);
  Run(200);
  EXPECT_EQ(loco.Functions(), 0x0010);
  EXPECT_TRUE(LampOn(4));
  ReleaseOn(c);
  Run(200);
  EXPECT_EQ(loco.Functions(), 0x0000);
  EXPECT_TRUE(LampOff(4));

  // Functions 8-15: only button 0 (function 8, "Back Light") is defined.
  TapOn(c, kLayout, 1);
  EXPECT_TRUE(ShowsImage(Record(kLayout, 1), 7));
  EXPECT_TRUE(LampOff(0));
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(Blank(FunctionButton(i))) << i;
  TapFunction(c, 0);
  EXPECT_EQ(loco.Functions(), 0x0100);
  TapFunction(c, 3);
  EXPECT_EQ(loco.Functions(), 0x0100) << "an undefined button does nothing";
  // The function page stays when the page is opened again.
  TapOn(c, kLayout, 12);
  ASSERT_EQ(c.Pages.CurrentPage, kPageHelp);
  TapOn(c, "KE PageHelp", 2);  // back
  ASSERT_EQ(c.Pages.CurrentPage, kPageControlLocomotive);
  EXPECT_TRUE(ShowsImage(Record(kLayout, 1), 7));
  EXPECT_TRUE(LampOn(0));

  // With lights that follow the direction, reversing swaps front and back
  // lights: front light 0, back lights 7 and 8.
  c.Control.LocomotiveConfiguration.Options = 0x08;
  TapOn(c, kLayout, 0);
  EXPECT_EQ(loco.Direction(), 0);
  EXPECT_EQ(loco.Functions(), 0x0180);
  EXPECT_TRUE(LampOn(0)) << "function 8 on the page shown";
  TapOn(c, kLayout, 0);
  EXPECT_EQ(loco.Functions(), 0x0001);
}

// A table stored for the locomotive's current version is used as it is:
// nothing is read over the air and nothing asks for a save.
TEST_F(DrivePageTest, StoredButtonsAreUsedWithoutReadingTheLocomotive) {
  world_.AddProduct<SimulatedLocomotive>(Locomotive(kBigBoy, "Big Boy"));
  Controller& c = First();
  ButtonDefinitions own{};
  CopyText(own[2].ButtonName, "Whistle");
  own[2].ButtonType = kButtonSound;
  own[2].ButtonIcon = 2;
  StoreButtons(kBigBoy, own);
  List(c, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Big Boy")});

  ASSERT_NE(Drive(c, kBigBoy, "Big Boy"), nullptr);
  Run(2000);
  EXPECT_EQ(c.Pages.CurrentPage, kPageControlLocomotive);
  EXPECT_STREQ(c.Control.ButtonDefinitions[2].ButtonName.data(), "Whistle");
  EXPECT_TRUE(Drawn(FunctionButton(2)));
  EXPECT_TRUE(LampOff(2));
  for (int i : {0, 1, 3, 4, 5, 6, 7}) EXPECT_TRUE(Blank(FunctionButton(i))) << i;
}

// A "Set Load" action button opens the slider; its value becomes the user
// load, on the meter and on the locomotive.
TEST_F(DrivePageTest, ASetLoadButtonSetsTheUserLoadWithTheSlider) {
  SimulatedLocomotive& loco =
      world_.AddProduct<SimulatedLocomotive>(Locomotive(kBigBoy, "Big Boy"));
  Controller& c = First();
  ButtonDefinitions own{};
  own[1].ButtonType = kButtonAction;
  own[1].ButtonParameter3 = kActionSetLoad;
  CopyText(own[1].ButtonName, "Load");
  StoreButtons(kBigBoy, own);
  List(c, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Big Boy")});
  LocomotiveSlot* slot = Drive(c, kBigBoy, "Big Boy");
  ASSERT_NE(slot, nullptr);
  Run(300);
  Turn(c, 200);

  TapFunction(c, 1);
  ASSERT_EQ(c.Pages.CurrentPage, kPageSliderAdjust);
  Turn(c, 600);  // the knob moves the slider, not the locomotive
  TapOn(c, "KE PageSliderAdjust", 1);
  ASSERT_EQ(c.Pages.CurrentPage, kPageControlLocomotive);
  Run(300);
  EXPECT_EQ(slot->UserLoad, 60);
  EXPECT_EQ(loco.UserLoad(), 60);
  EXPECT_EQ(loco.Speed(), 200);
  EXPECT_TRUE(ShowsImage(Record(kLayout, 14), 5)) << "51-75";
}

// A DCC locomotive is driven through the command station: the page shows
// its badge and address, and its buttons come from the file only.
TEST_F(DrivePageTest, DrivesADccLocomotiveThroughTheStation) {
  constexpr std::uint32_t kStation = 0x00CC0001;
  constexpr std::uint16_t kMainline = 1234;
  ProductDescription station;
  station.kind = SimulatedDccStation::kKind;
  station.model = "DCC-1";
  station.address = kStation;
  station.name = "Yard Station";
  station.dccLocomotives = {{kMainline, "Mainline"}};
  SimulatedDccStation& simulated = world_.AddProduct<SimulatedDccStation>(station);
  Controller& c = First();
  const ProductRecord mainline =
      RecordOf(kMainline, PRODUCT_DCC_LOCOMOTIVE, "Mainline Diesel 1234");
  List(c, {mainline});
  StoreButtons(kMainline, DefaultButtonDefinitions());
  ProductRecord stationRecord;
  stationRecord.Address = kStation;
  stationRecord.Kind = PRODUCT_DCC_COMMAND_STATION;
  c.Devices.DccStation.Choose(stationRecord);
  ASSERT_TRUE(RunUntil(
      [&] { return (c.Devices.DccStation.State.ControlFlags & kDccControlGranted) != 0; }));

  LocomotiveSlot* slot = c.Control.LocomotiveSlotAdd(mainline);
  ASSERT_NE(slot, nullptr);
  c.Control.PickLocomotive(*slot);
  ASSERT_TRUE(RunUntil([&] { return c.KnobTarget == &slot->Speed; }));
  Run(500);
  ASSERT_EQ(c.Pages.CurrentPage, kPageControlLocomotive);
  EXPECT_FALSE(Blank(Record(kLayout, 13))) << "DCC badge";
  EXPECT_TRUE(LabelShows(Record(kLayout, 4, true), "1234"));
  EXPECT_TRUE(LampOff(0));

  Turn(c, 420);
  TapOn(c, kLayout, 0);
  TapFunction(c, 0);
  Run(300);
  nlohmann::json state;
  simulated.DescribeState(state);
  const nlohmann::json& loco = state["dccLocomotives"][0];
  EXPECT_EQ(loco["speed"], 420);
  EXPECT_EQ(loco["direction"], 0);
  EXPECT_EQ(loco["functions"], 0x0001);
  EXPECT_TRUE(LampOn(0));
}

TEST_F(DrivePageTest, UserLoadMeterAndFaultIndicatorFollowTheLocomotive) {
  world_.AddProduct<SimulatedLocomotive>(Locomotive(kBigBoy, "Big Boy"));
  Controller& c = First();
  List(c, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Big Boy")});
  LocomotiveSlot* slot = Drive(c, kBigBoy, "Big Boy");
  ASSERT_NE(slot, nullptr);
  AcceptButtonsRead(c);

  const Widget meter = Record(kLayout, 14);
  EXPECT_TRUE(Blank(meter));
  struct Load {
    std::uint8_t load;
    std::uint16_t image;
  };
  for (const Load& t :
       {Load{1, 3}, Load{25, 3}, Load{26, 4}, Load{75, 5}, Load{76, 2}, Load{100, 2}}) {
    slot->UserLoad = t.load;
    Run(200);
    EXPECT_TRUE(ShowsImage(meter, t.image)) << int{t.load};
  }
  slot->UserLoad = 0;
  Run(200);
  EXPECT_TRUE(Blank(meter));

  const Widget fault = Record(kLayout, 8);
  world_.FindProduct(kBigBoy)->SetStatus("faults.faultWord", 0x0080);
  Run(1500);
  EXPECT_EQ(c.Control.LocomotiveStatus.FaultWord, 0x0080);
  EXPECT_TRUE(Blank(fault)) << "a warning alone shows no fault";
  world_.FindProduct(kBigBoy)->SetStatus("faults.faultWord", 0x0081);
  Run(1500);
  EXPECT_TRUE(ShowsImage(fault, fault.ImageNumber));
}

// Another controller takes the locomotive while it is driven: the message
// says so, and nothing is left holding OperationBusy.
TEST_F(DrivePageTest, ControlTakenAwayLeavesTheControllerUsable) {
  SimulatedLocomotive& loco =
      world_.AddProduct<SimulatedLocomotive>(Locomotive(kBigBoy, "Big Boy"));
  Controller& c = First();
  List(c, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Big Boy")});
  ASSERT_NE(Drive(c, kBigBoy, "Big Boy"), nullptr);
  AcceptButtonsRead(c);
  Turn(c, 300);

  Controller& other = Second();
  List(other, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Big Boy")});
  ASSERT_NE(Drive(other, kBigBoy, "Big Boy"), nullptr);
  EXPECT_EQ(loco.Controller(), kSecondController);

  Turn(c, 350);
  ASSERT_TRUE(RunUntil([&] { return Showing(c, "Control taken away!"); }));
  EXPECT_EQ(c.OperationBusy, 0);
  EXPECT_EQ(c.Control.SelectedLocomotive, nullptr);
  TapOn(c, "KE PageInformation", 1);  // "Exit"
  EXPECT_EQ(c.Pages.CurrentPage, kPageMain);
  TapOn(c, "KE PageMain", 10);
  EXPECT_EQ(c.Pages.CurrentPage, kPageTools) << "the main page answers";
  c.GoHome();
  Run(210);
  EXPECT_EQ(c.Pages.CurrentPage, kPageMain);
}

// Two locomotives linked: the page shows the link and reverses both; unlink
// is refused while moving and dissolves the link at a stop.
TEST_F(DrivePageTest, ALinkIsDrivenAndUnlinkedFromThePage) {
  SimulatedLocomotive& lead =
      world_.AddProduct<SimulatedLocomotive>(Locomotive(kBigBoy, "Big Boy"));
  SimulatedLocomotive& follower =
      world_.AddProduct<SimulatedLocomotive>(Locomotive(kDoodlebug, "Doodlebug"));
  Controller& c = First();
  List(c, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Big Boy"),
           RecordOf(kDoodlebug, PRODUCT_LOCOMOTIVE, "Doodlebug")});
  ASSERT_NE(Drive(c, kBigBoy, "Big Boy"), nullptr);
  AcceptButtonsRead(c);
  // The link button starts a new link; the selection page picks its members.
  TapOn(c, kLayout, 6);
  for (std::uint32_t address : {kBigBoy, kDoodlebug}) {
    c.Control.PickLocomotive(*c.Control.LocomotiveSlotAdd(
        RecordOf(address, PRODUCT_LOCOMOTIVE, address == kBigBoy ? "Big Boy" : "Doodlebug")));
    Run(20);
  }
  c.Control.FinishLink();
  LocomotiveSlot& leadSlot = *c.Control.LocomotiveSlotFind(kBigBoy);
  ASSERT_TRUE(RunUntil([&] { return c.KnobTarget == &leadSlot.Speed; }));
  AcceptButtonsRead(c);
  EXPECT_TRUE(LabelShows(Record(kLayout, 2, true), "MU=2"));
  EXPECT_FALSE(Blank(Record(kLayout, 7)));

  Turn(c, 250);
  EXPECT_EQ(lead.Speed(), 250);
  EXPECT_EQ(follower.Speed(), 250);
  TapOn(c, kLayout, 0);
  EXPECT_EQ(lead.Direction(), 0);
  EXPECT_EQ(follower.Direction(), 0);

  TapOn(c, kLayout, 7);
  EXPECT_TRUE(Showing(c, "Speed must be zero!"));
  TapOn(c, "KE PageInformation", 1);  // "Exit"
  ASSERT_EQ(c.Pages.CurrentPage, kPageControlLocomotive);
  Turn(c, 0);
  TapOn(c, kLayout, 7);
  Run(300);
  EXPECT_TRUE(lead.Link().empty());
  EXPECT_TRUE(follower.Link().empty());
  EXPECT_TRUE(Blank(Record(kLayout, 7)));
  EXPECT_EQ(c.Control.LinkSize(*c.Control.SelectedLocomotive), 0);
}

// Stop all from the main page: every locomotive this controller drives
// stops, the other hand controller in the list is told and stops its own,
// and the page offers Done once the stop has reached everyone.
TEST_F(DrivePageTest, StopAllStopsEveryLocomotiveHereAndOnTheOtherController) {
  SimulatedLocomotive& first =
      world_.AddProduct<SimulatedLocomotive>(Locomotive(kBigBoy, "Big Boy"));
  SimulatedLocomotive& second =
      world_.AddProduct<SimulatedLocomotive>(Locomotive(kDoodlebug, "Doodlebug"));
  Controller& c = First();
  Controller& other = Second();
  List(c, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Big Boy"),
           RecordOf(kSecondController, PRODUCT_CONTROLLER, "Yard Throttle")});
  List(other, {RecordOf(kDoodlebug, PRODUCT_LOCOMOTIVE, "Doodlebug")});
  ASSERT_NE(Drive(c, kBigBoy, "Big Boy"), nullptr);
  AcceptButtonsRead(c);
  Turn(c, 400);
  ASSERT_NE(Drive(other, kDoodlebug, "Doodlebug"), nullptr);
  AcceptButtonsRead(other);
  Turn(other, 600);
  ASSERT_EQ(first.Speed(), 400);
  ASSERT_EQ(second.Speed(), 600);

  TapOn(c, kLayout, 3);
  ASSERT_EQ(c.Pages.CurrentPage, kPageMain);
  TapOn(c, "KE PageMain", 7);
  ASSERT_EQ(c.Pages.CurrentPage, kPageStopAll);
  EXPECT_TRUE(Blank(Record("KE PageStopAll", 5))) << "no Done before a stop";
  TapOn(c, "KE PageStopAll", 4);
  ASSERT_TRUE(RunUntil([&] { return c.AllPages.StopAll.Finished(); }));
  EXPECT_EQ(c.OperationBusy, 0);
  Run(300);
  EXPECT_EQ(first.Speed(), 0);
  EXPECT_EQ(second.Speed(), 0);
  EXPECT_TRUE(Showing(other, "Received Remote Stop All - Type: Zero Speed!"));
  EXPECT_FALSE(Blank(Record("KE PageStopAll", 5)));
  EXPECT_TRUE(Blank(Record("KE PageStopAll", 2))) << "back is gone once done";
  TapOn(c, "KE PageStopAll", 5);
  EXPECT_EQ(c.Pages.CurrentPage, kPageMain);
}

// A power-off stop from another controller lets go of the locomotive this
// one drives: the track has no power any more.
TEST_F(DrivePageTest, ARemotePowerOffLetsGoOfTheDrivenLocomotive) {
  world_.AddProduct<SimulatedLocomotive>(Locomotive(kBigBoy, "Big Boy"));
  Controller& c = First();
  List(c, {RecordOf(kBigBoy, PRODUCT_LOCOMOTIVE, "Big Boy")});
  ASSERT_NE(Drive(c, kBigBoy, "Big Boy"), nullptr);
  AcceptButtonsRead(c);
  Turn(c, 400);

  Controller& other = Second();
  List(other, {RecordOf(kFirstController, PRODUCT_CONTROLLER, "Main Throttle")});
  TapOn(other, "KE PageMain", 7);
  TapOn(other, "KE PageStopAll", 3);
  ASSERT_TRUE(RunUntil([&] { return other.AllPages.StopAll.Finished(); }));
  ASSERT_TRUE(RunUntil([&] { return Showing(c, "Received Remote Stop All - Type: Power Off!"); }));
  EXPECT_EQ(c.Control.SelectedLocomotive, nullptr);
  EXPECT_EQ(c.KnobTarget, nullptr);
  EXPECT_EQ(c.Control.LocomotiveSlotFind(kBigBoy), nullptr);
  EXPECT_EQ(c.OperationBusy, 0);
}

}  // namespace
}  // namespace zk
