// The locomotive information, linked locomotives and setup pages on whole
// controllers: simulated locomotives on one virtual air, reached from the
// control page by touches, the screen checked at the places the pages draw.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controller/demo_layout_fixture.h"
#include "radio/rf_commands.h"
#include "ui/pages/products/page_locomotive_information.h"
#include "ui/pages/products/page_locomotive_setup.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kRival = 0x12345679;
constexpr std::uint32_t kBigBoy = 0x00AB0001;
constexpr std::uint32_t kDoodlebug = 0x00AB0002;
constexpr std::uint32_t kAtlantic = 0x00AB0003;
constexpr const char* kControl = "KE PageControlLocomotive";
constexpr const char* kInformation = "KE PageLocomotiveInformation";
constexpr const char* kLinked = "KE PageViewLinkedLocomotives";
constexpr const char* kSetup = "KE PageLocomotiveSetup";

// Control page records that open this file's pages.
constexpr int kInformationButton = 4, kSetupButton = 5, kLinkButton = 6;

ProductDescription Locomotive(std::uint32_t address, const char* name, const char* model) {
  ProductDescription spec;
  spec.kind = SimulatedLocomotive::kKind;
  spec.address = address;
  spec.name = name;
  spec.model = model;
  spec.picture = "KE Loco";
  spec.password = "";
  return spec;
}

ProductRecord RecordOf(std::uint32_t address, const char* name, const char* model) {
  ProductRecord record;
  record.Address = address;
  record.Kind = PRODUCT_LOCOMOTIVE;
  CopyText(record.Model, model);
  CopyText(record.Name, name);
  CopyText(record.PictureName, "KE Loco");
  return record;
}

class LocomotivePagesTest : public test::WorldFixture {
 protected:
  LocomotivePagesTest() { world_ = &locomotives_; }

  Controller& First() {
    if (c_ == nullptr) {
      WorldController* node = world_->AddController({host_, guard_, storage_, disk_}, kController);
      EXPECT_NE(node, nullptr);
      c_ = &node->Controller;
      Run(100);
      TapAt(160, 120);  // past the start page
      EXPECT_EQ(c_->Pages.CurrentPage, kPageMain);
    }
    return *c_;
  }

  // As the selection page does: the locomotive picked, control taken, the
  // buttons read and the control page open.
  LocomotiveSlot* Drive(const ProductRecord& record) {
    LocomotiveSlot* slot = c_->Control.LocomotiveSlotAdd(record);
    EXPECT_NE(slot, nullptr);
    if (slot == nullptr) return nullptr;
    c_->Control.PickLocomotive(*slot);
    EXPECT_TRUE(RunUntil([&] { return c_->KnobTarget == &slot->Speed; }));
    AcceptButtonsRead();
    return slot;
  }
  void AcceptButtonsRead() {
    ASSERT_TRUE(RunUntil([&] { return Showing(kButtonsRead); }));
    TapOn("KE PageInformation", 1);  // "Exit"
    ASSERT_TRUE(RunUntil([&] { return Page() == kPageControlLocomotive; }));
    Run(200);
  }

  // Label `record` with its background: the page clears the transparent flag
  // of the hardware line before drawing it.
  Widget Field(const char* layout, int record, bool opaque = false) {
    Widget w = Record(layout, record, true);
    if (opaque) w.flags = static_cast<std::uint8_t>(w.flags & ~0x40);
    return w;
  }
  // The bar filled to `value`: its foreground up to the value's width, its
  // background after it.
  bool BarShows(const Widget& bar, std::uint32_t value) {
    const int filled =
        static_cast<int>(value * static_cast<std::uint32_t>(bar.width) / bar.maximum);
    const int y = bar.y + bar.height / 2;
    if (filled > 0 && Pixel(bar.x + filled - 1, y) != Colour(bar.foreground)) return false;
    return filled >= bar.width || Pixel(bar.x + filled, y) == Colour(bar.background);
  }

  VirtualWorld locomotives_;
};

// ---- The information page ----------------------------------------------

TEST(LocomotiveFaultText, LowestBitNamesTheFaultAndTheModelTellsOutputsApart) {
  struct Case {
    std::uint16_t word;
    const char* model;
    const char* text;
    const char* topic;
  };
  for (const Case& t : {
           Case{0x0000, "VD-3S", "OK - No Faults", "FaultVD-1NoFault"},
           Case{0x0080, "VD-3S", "OK - No Faults", "FaultVD-1NoFault"},
           Case{0x0008, "VD-3S", "Output Short", "FaultVD-1OutputShort"},
           Case{0x0008, "VD-1", "Output 1 Short", "FaultVD-1OutputShort"},
           Case{0x0020, "VD-4", "Sound File Not Found", "FaultFileNameNotFound"},
           Case{0x0020, "VD-1", "Output 3 Short", "FaultVD-1OutputShort"},
           Case{0x0040, "VD-1", "Output 3 Short", "FaultVD-1OutputShort"},
           Case{0x0101, "VD-3S", "Motor Over Peak Current+", "FaultVD-1MotorOverCurrent"},
           Case{0x1080, "VD-3S", "Light Effect Incompatible Revision",
                "WarningVD-1LightEffectFileBadRe"},
           Case{0x6000, "VD-3S", "Error Calibrating Motor Zero Current+",
                "WarningVD-1CalMotorZeroCurrent"},
           Case{0x0020, "", "Output 3 Short", ""},
           Case{0x8000, "VD-3S", "Fault 0x8000", ""},
       }) {
    SCOPED_TRACE(t.word);
    const LocomotiveFault fault = DescribeLocomotiveFault(t.word, t.model);
    EXPECT_STREQ(fault.text.data(), t.text);
    EXPECT_STREQ(fault.topic, t.topic);
  }
}

TEST_F(LocomotivePagesTest, InformationShowsFaultsReadingsAndTheCutHardwareLine) {
  // A model name of full length from the locomotive's own information page.
  constexpr const char* kLongModel = "VD-3S Custom Conversion Special";
  ProductDescription spec = Locomotive(kBigBoy, "Big Boy", "VD-3S");
  spec.readings["voltage"] = 123;
  spec.readings["level"] = 100;
  SimulatedLocomotive& loco = world_->AddProduct<SimulatedLocomotive>(spec);
  First();
  WriteList({RecordOf(kBigBoy, "Big Boy", kLongModel)});
  ASSERT_NE(Drive(RecordOf(kBigBoy, "Big Boy", kLongModel)), nullptr);

  TapOn(kControl, kInformationButton);
  ASSERT_EQ(Page(), kPageLocomotiveInformation);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kInformation, 4), "Locomotive Information"));
  EXPECT_TRUE(LabelShows(Field(kInformation, 1), "OK - No Faults"));
  EXPECT_TRUE(LabelShows(Field(kInformation, 0), "0%"));
  // Fifths of a volt for this model; the bar from 70 up, the level from 60 up.
  EXPECT_TRUE(LabelShows(Field(kInformation, 2), "24.6V"));
  EXPECT_TRUE(BarShows(Record(kInformation, 1, true, true), 53));
  EXPECT_TRUE(BarShows(Record(kInformation, 2, true, true), 40));
  EXPECT_TRUE(LabelShows(Field(kInformation, 5), "Program - PR2529, Rev 1.00"));
  // Model, " - ", hardware name, ", Rev ", revision, cut at 35 characters.
  const std::string full = std::string(kLongModel) + " - VD-3S, Rev A";
  EXPECT_TRUE(LabelShows(Field(kInformation, 6, true), full.substr(0, 35).c_str()));

  // A fault set on the locomotive arrives with the next PING.
  ASSERT_TRUE(loco.SetStatus("faults.faultWord", 0x0101));
  Run(1500);
  EXPECT_TRUE(LabelShows(Field(kInformation, 1), "Motor Over Peak Current+"));
  TapOn(kInformation, 1);
  ASSERT_EQ(Page(), kPageHelp);
  EXPECT_STREQ(c_->Help.topic.data(), "FaultVD-1MotorOverCurrent");
  TapOn("KE PageHelp", 2);  // back
  ASSERT_EQ(Page(), kPageLocomotiveInformation);
  TapOn(kInformation, 2);
  EXPECT_EQ(Page(), kPageControlLocomotive);
  EXPECT_NE(c_->Control.SelectedLocomotive, nullptr) << "the locomotive stays ours";
}

// ---- The linked locomotives page ----------------------------------------

TEST_F(LocomotivePagesTest, LinkedLocomotivesListsTheMembersAndTurnsOneAlone) {
  SimulatedLocomotive& lead =
      world_->AddProduct<SimulatedLocomotive>(Locomotive(kBigBoy, "Big Boy", "VD-3S"));
  SimulatedLocomotive& follower = world_->AddProduct<SimulatedLocomotive>(
      Locomotive(kDoodlebug, "Southern Pacific Daylight 4449X", "VD-3S"));
  First();
  const ProductRecord big = RecordOf(kBigBoy, "Big Boy", "VD-3S");
  const ProductRecord daylight = RecordOf(kDoodlebug, "Southern Pacific Daylight 4449X", "VD-3S");
  WriteList({big, daylight});
  ASSERT_NE(Drive(big), nullptr);
  TapOn(kControl, kLinkButton);
  for (const ProductRecord& record : {big, daylight}) {
    c_->Control.PickLocomotive(*c_->Control.LocomotiveSlotAdd(record));
    Run(20);
  }
  c_->Control.FinishLink();
  LocomotiveSlot& leadSlot = *c_->Control.LocomotiveSlotFind(kBigBoy);
  ASSERT_TRUE(RunUntil([&] { return c_->KnobTarget == &leadSlot.Speed; }));
  AcceptButtonsRead();
  ASSERT_EQ(lead.Link().size(), 2u);

  TapOn(kControl, kLinkButton);
  ASSERT_EQ(Page(), kPageViewLinkedLocomotives);
  EXPECT_TRUE(LabelShows(Field(kLinked, 0), "View Linked Locomotives"));
  EXPECT_TRUE(LabelShows(Field(kLinked, 1), "Lead"));
  // Row labels made by the page: font 1, centred, no background.
  Widget row;
  row.width = 320;
  row.height = 14;
  row.font = 1;
  row.flags = 0x52;
  for (int r = 0; r < 2; ++r) {
    row.y = static_cast<std::int16_t>(72 + 60 * r);
    EXPECT_TRUE(LabelShows(row, r == 0 ? "Big Boy" : "Southern Pacific Daylight 4449X")) << r;
  }
  EXPECT_FALSE(Drawn(Record(kLinked, 1))) << "two members need no next screen";

  // The second row's arrow turns the follower only.
  TapAt(280, 33 + 60 + 20);
  Run(300);
  EXPECT_EQ(follower.Direction(), 0);
  EXPECT_EQ(lead.Direction(), 1);
  TapOn(kLinked, 3);
  EXPECT_EQ(Page(), kPageControlLocomotive);
}

// ---- The setup page -------------------------------------------------------

class LocomotiveSetupTest : public LocomotivePagesTest {
 protected:
  void SetUp() override {
    // Two pictures on the locomotive: "RPT" the controller holds as well,
    // "UP 844" it does not; a sound file that is no picture.
    ProductDescription bigBoy = Locomotive(kBigBoy, "Big Boy", "VD-3S");
    const std::vector<std::uint8_t> bytes(16, 0x55);
    bigBoy.files = {{"UP 844", "Picture", "1", bytes},
                    {"Big Boy Chuff", "Sound", "1", bytes},
                    {"RPT", "Picture", "1", bytes}};
    loco_ = &world_->AddProduct<SimulatedLocomotive>(bigBoy);
    world_->AddProduct<SimulatedLocomotive>(Locomotive(kAtlantic, "Atlantic", "VD-3S"));
    First();
    WriteList({RecordOf(kAtlantic, "Atlantic", "VD-3S"), RecordOf(kBigBoy, "Big Boy", "VD-3S")});
    ASSERT_NE(Drive(RecordOf(kBigBoy, "Big Boy", "VD-3S")), nullptr);
    TapOn(kControl, kSetupButton);
    ASSERT_EQ(Page(), kPageLocomotiveSetup);
    Run(500);
  }
  // The keyboard opened by the page, the text put in and OK touched.
  void Type(int button, const char* text) {
    TapOn(kSetup, button);
    ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
    CopyText(c_->AllPages.KeyboardAlpha.KeyboardText, text);
    TapOn("KE PageKeyboardAlphaNumeric", 0);
  }
  bool Saved() {
    return RunUntil([&] {
      return Page() == kPageLocomotiveSetup && c_->AllPages.LocomotiveSetup.Step() == 0 &&
             c_->OperationBusy == 0 && !c_->Products.ProductListBusy();
    });
  }
  std::string ListedName(std::uint32_t address) {
    ProductRecord record;
    return c_->Products.ProductListFind(address, record) ? record.Name.data() : "";
  }
  std::string ListedPicture(std::uint32_t address) {
    ProductRecord record;
    return c_->Products.ProductListFind(address, record) ? record.PictureName.data() : "";
  }
  // Row `i` of the text selection page, as that page draws it.
  static Widget SelectionRow(int i) {
    Widget row;
    row.x = 0;
    row.y = static_cast<std::int16_t>(30 + 28 * i);
    row.width = 320;
    row.height = 28;
    row.font = kFontLarge;
    row.foreground = 0x0000;
    row.background = i % 2 == 0 ? 0xFFFF : 0xC638;
    return row;
  }
  // The picture touched, and the names the locomotive gave offered.
  void OpenPictureChoice() {
    TapAt(240, 70);
    ASSERT_TRUE(RunUntil([&] { return Page() == kPageSelectText; }));
    Run(100);
    EXPECT_TRUE(LabelShows(SelectionRow(0), "UP 844"));
    EXPECT_TRUE(LabelShows(SelectionRow(1), "RPT"));
    EXPECT_TRUE(LabelShows(SelectionRow(2), "")) << "only picture files are offered";
    EXPECT_EQ(c_->OperationBusy, 0) << "the user chooses with nothing busy";
  }

  SimulatedLocomotive* loco_ = nullptr;
};

TEST_F(LocomotiveSetupTest, NameAndPasswordAreSavedOnTheLocomotiveAndSurviveItsRestart) {
  EXPECT_TRUE(LabelShows(Field(kSetup, 2), "Locomotive Setup"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 0), "Big Boy"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 4), "80 %")) << "a sound model shows its volume";

  Type(5, "Ajax");
  ASSERT_TRUE(Saved());
  Type(6, "secret");
  ASSERT_TRUE(Saved());
  EXPECT_TRUE(LabelShows(Field(kSetup, 0), "Ajax"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "******"));
  // The product list follows, sorted by name: Ajax now comes before Atlantic.
  EXPECT_EQ(ListedName(kBigBoy), "Ajax");
  ProductRecord first;
  ASSERT_TRUE(c_->Products.ProductListFindNthOfKind(PRODUCT_LOCOMOTIVE, 0, first));
  EXPECT_STREQ(first.Name.data(), "Ajax");

  // The locomotive restarts: what was saved is what it reports.
  loco_->Restart();
  TapOn(kSetup, 12);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  Run(2000);
  TapOn(kControl, kSetupButton);
  ASSERT_EQ(Page(), kPageLocomotiveSetup);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSetup, 0), "Ajax"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "******"));
  EXPECT_STREQ(c_->Control.LocomotiveConfiguration.Password.data(), "secret");
}

TEST_F(LocomotiveSetupTest, APictureChosenIsSavedOnTheLocomotiveAndInTheProductList) {
  EXPECT_TRUE(LabelShows(Field(kSetup, 3), "Touch To Select"));
  OpenPictureChoice();
  TapAt(160, 30 + 28 + 14);  // "RPT"
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageLocomotiveSetup; }));
  ASSERT_TRUE(Saved());
  EXPECT_EQ(loco_->Spec().picture, "RPT");
  EXPECT_EQ(ListedPicture(kBigBoy), "RPT");
  EXPECT_STREQ(c_->Control.LocomotiveConfiguration.PictureName.data(), "RPT");
  EXPECT_TRUE(LabelShows(Field(kSetup, 3), "Touch To Select"));
  loco_->Restart();
  EXPECT_EQ(loco_->Spec().picture, "RPT") << "the save kept it";
}

TEST_F(LocomotiveSetupTest, APictureTheControllerDoesNotHoldIsRefusedAndNothingIsSent) {
  OpenPictureChoice();
  TapAt(160, 30 + 14);  // "UP 844"
  ASSERT_TRUE(RunUntil([&] { return Showing("File not local!"); }));
  EXPECT_EQ(c_->OperationBusy, 0);
  Run(500);
  EXPECT_EQ(loco_->Spec().picture, "KE Loco");
  EXPECT_EQ(ListedPicture(kBigBoy), "KE Loco");
  TapOn("KE PageInformation", 1);  // "Exit"
  ASSERT_EQ(Page(), kPageLocomotiveSetup);
  Run(200);
  EXPECT_TRUE(LabelShows(Field(kSetup, 3), "Touch To Select"));

  // Cancelled, the choice leaves everything as it was and the page works.
  OpenPictureChoice();
  TapOn("KE PageSelectText", 1);  // cancel
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageLocomotiveSetup; }));
  Run(200);
  EXPECT_EQ(c_->AllPages.LocomotiveSetup.Picture(), PageLocomotiveSetup::PICTURE_IDLE);
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_TRUE(LabelShows(Field(kSetup, 3), "Touch To Select"));
}

TEST_F(LocomotiveSetupTest, TheVolumeReachesTheLocomotiveWhileTheSliderMoves) {
  TapOn(kSetup, 2);
  ASSERT_EQ(Page(), kPageSliderAdjust);
  for (const auto& [knob, volume] : {std::pair{250, 40}, std::pair{1000, 100}, std::pair{0, 20}}) {
    c_->KnobValue = static_cast<std::uint16_t>(knob);
    Run(300);
    EXPECT_EQ(Page(), kPageSliderAdjust);
    EXPECT_EQ(loco_->MasterVolume(), volume) << "knob " << knob;
  }
  c_->KnobValue = 500;
  Run(300);
  TapOn("KE PageSliderAdjust", 1);  // done
  ASSERT_EQ(Page(), kPageLocomotiveSetup);
  Run(500);
  EXPECT_EQ(loco_->MasterVolume(), 60);
  EXPECT_TRUE(LabelShows(Field(kSetup, 4), "60 %"));
}

TEST_F(LocomotiveSetupTest, ASettingNotSavedIsLostWhenTheLocomotiveRestarts) {
  // A volume change is live at once but kept only by a save.
  c_->Control.WriteMasterVolume(40);
  Run(300);
  EXPECT_EQ(loco_->MasterVolume(), 40);
  loco_->Restart();
  EXPECT_EQ(loco_->MasterVolume(), 80);
}

// The save also stores the buttons read at take control. The locomotive
// stays in contact through it without a touch of the knob, and one that
// restarts meanwhile is taken under control again.
TEST_F(LocomotiveSetupTest, AfterASaveTheLocomotiveIsKeptInContactAndFoundAgain) {
  c_->KnobValue = 300;
  Run(300);
  ASSERT_GT(loco_->Speed(), 0);
  c_->KnobValue = 0;
  Run(300);
  ASSERT_TRUE(c_->Control.ButtonSetupChanged);
  TapOn(kSetup, 1);
  ASSERT_TRUE(Saved());
  EXPECT_FALSE(c_->Control.ButtonSetupChanged);
  EXPECT_GE(c_->Fs.FsFindFile("User Defined Buttons"), 0);
  TapOn(kSetup, 12);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  // Longer than the locomotive waits for word from its controller.
  Run(6000);
  EXPECT_EQ(loco_->Controller(), kController);

  loco_->Restart();
  ASSERT_FALSE(loco_->HasController());
  EXPECT_TRUE(RunUntil([&] { return loco_->Controller() == kController; }, 3000));
  EXPECT_EQ(Page(), kPageControlLocomotive);
}

TEST_F(LocomotiveSetupTest, ASaveRefusedWhileMovingSaysWhyAndGivesTheKnobBack) {
  c_->KnobValue = 300;
  Run(300);
  ASSERT_GT(loco_->Speed(), 0);
  std::int32_t* knob = c_->KnobTarget;
  TapOn(kSetup, 1);
  ASSERT_TRUE(RunUntil([&] {
    return Showing("Cannot save now. Locomotive speed must be 0.0% and all sounds must be off.");
  }));
  EXPECT_EQ(c_->KnobTarget, knob);
  EXPECT_EQ(c_->OperationBusy, 0);
  TapOn("KE PageInformation", 1);  // "Exit"
  EXPECT_EQ(Page(), kPageLocomotiveSetup);
}

TEST_F(LocomotiveSetupTest, ALocomotiveSilentDuringASaveEndsInTheTimeout) {
  TapOn(kSetup, 1);
  EXPECT_EQ(c_->OperationBusy, 1);
  // Another channel: the locomotive hears nothing more. The save waits out
  // its 480 s, most of them skipped here.
  loco_->SetChannel(7);
  Run(1000);
  c_->Timers[kPageLongTimer].count = 479'000;
  ASSERT_TRUE(RunUntil([&] { return Showing("Save failed - Timeout!"); }, 5000));
  EXPECT_EQ(c_->OperationBusy, 0);
}

// Control taken by another controller in the middle of a save: the
// locomotive refuses the next status request, the save ends there, and
// nothing stays locked behind OperationBusy.
TEST_F(LocomotiveSetupTest, ControlTakenAwayDuringASaveLeavesNothingBusy) {
  TapOn(kSetup, 1);
  ASSERT_EQ(c_->OperationBusy, 1);
  test::OwnServices services(ResourceFolder());
  WorldController* node = world_->AddController(services.Services(), kRival);
  ASSERT_NE(node, nullptr);
  Controller& rival = node->Controller;
  LocomotiveSlot* taken = rival.Control.LocomotiveSlotAdd(RecordOf(kBigBoy, "Big Boy", "VD-3S"));
  ASSERT_NE(taken, nullptr);
  rival.Control.PickLocomotive(*taken);
  ASSERT_TRUE(RunUntil([&] { return loco_->Controller() == kRival; }));
  ASSERT_TRUE(RunUntil([&] { return Showing("Control taken away!"); }));
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(c_->Control.RunningOperation, nullptr);
  TapOn("KE PageInformation", 1);  // "Exit"
  ASSERT_EQ(Page(), kPageMain);
  // The main page works again: its tools button leads on.
  c_->Pages.RequestedPage = kPageTools;
  Run(200);
  EXPECT_EQ(Page(), kPageTools);
}

}  // namespace
}  // namespace zk
