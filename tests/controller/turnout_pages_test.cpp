// The turnout pages and the charging page on a whole controller on the demo
// layout: the turnout modules are opened as the selection page hands one
// over, then worked through touches only, and the modules' own state read
// back as the layout reports it.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "controller/demo_layout_fixture.h"
#include "devices/device_records.h"
#include "radio/transfer_engine.h"
#include "ui/pages/devices/page_control_turnout.h"
#include "ui/pages/devices/page_turnout_information.h"
#include "ui/pages/devices/page_turnout_setup_advanced.h"

namespace zk {
namespace {

constexpr std::uint32_t kEastYardLadder = 0x00AB0201;
constexpr std::uint32_t kSummitSwitches = 0x00AB0202;
constexpr const char* kControl = "KE PageControlTurnout";
constexpr const char* kInformation = "KE PageTurnoutInformation";
constexpr const char* kSetup = "KE PageTurnoutSetup";
constexpr const char* kAdvanced = "KE PageTurnoutSetupAdvanced";

class TurnoutPagesTest : public test::DemoLayoutFixture {
 protected:
  AccessoryState& State() { return c_->Devices.Accessory.State; }

  // The control page for the module, as the selection page opens it, with
  // its first status report in.
  void OpenTurnout(std::uint32_t address) {
    c_->Devices.Accessory.Select(RecordOf(address));
    c_->Pages.RequestedPage = kPageControlTurnout;
    ASSERT_TRUE(RunUntil([&] {
      return Page() == kPageControlTurnout && (State().ControlFlags & kAccessoryControlGranted) &&
             State().Position(0) != 0;
    }));
    Run(200);
  }
};

struct ThrowCase {
  std::uint32_t address;
  int activationMs;
};

TEST_F(TurnoutPagesTest, AThrownOutputMovesForItsActivationTimeAndTheButtonFollowsIt) {
  // Style 0 pictures: 4 at rest in 1, 5 at rest in 2, 6 moving.
  for (const ThrowCase test : {ThrowCase{kEastYardLadder, 2000}, ThrowCase{kSummitSwitches, 600}}) {
    SCOPED_TRACE(test.address);
    OpenTurnout(test.address);
    EXPECT_TRUE(LabelShows(Field(kControl, 5), RecordOf(test.address).Name.data()));
    EXPECT_TRUE(ButtonShows(kControl, 3, 4));

    const Widget output2 = Record(kControl, 3);
    PressAt(output2.x + 20, output2.y + 20);
    EXPECT_TRUE(ButtonShows(kControl, 3, 6)) << "moving as soon as it is thrown";
    const std::uint64_t thrown = layout_->World().Now();
    Run(100);
    EXPECT_EQ(Product(test.address)["positions"][1], 0);
    ASSERT_TRUE(RunUntil([&] { return State().Position(1) == 2; }));
    EXPECT_GE(layout_->World().Now() - thrown, static_cast<std::uint64_t>(test.activationMs));
    Run(150);
    EXPECT_EQ(Product(test.address)["outputs"], 0x02);
    EXPECT_EQ(Product(test.address)["positions"][1], 2);
    EXPECT_EQ(Product(test.address)["positions"][0], 1) << "the others stay";
    EXPECT_TRUE(ButtonShows(kControl, 3, 5));
    EXPECT_TRUE(ButtonShows(kControl, 2, 4));

    TapOn(kControl, 3);
    ASSERT_TRUE(RunUntil([&] { return State().Position(1) == 1; }));
    Run(150);
    EXPECT_EQ(Product(test.address)["outputs"], 0);
    EXPECT_EQ(Product(test.address)["positions"][1], 1);
    EXPECT_TRUE(ButtonShows(kControl, 3, 4));

    TapOn(kControl, 1);  // to the main page: the status is no longer asked
    EXPECT_EQ(Page(), kPageMain);
    EXPECT_EQ(State().StatusPollActive, 0);
    EXPECT_EQ(State().ControlFlags & kAccessoryPageInUse, 0);
  }
}

TEST_F(TurnoutPagesTest, SetupIsSavedInTheModuleAndReadBackAfterItsRestart) {
  OpenTurnout(kEastYardLadder);
  TapOn(kControl, 9);
  ASSERT_EQ(Page(), kPageTurnoutSetup);
  Run(300);
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "East Yard Ladder"));

  TapOn(kSetup, 4);  // name
  ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
  Type({4, 0, 18, 19});  // "East"
  ASSERT_EQ(Page(), kPageTurnoutSetup);
  TapOn(kSetup, 5);   // password
  Type({15, 4, 18});  // "Pes"
  TapOn(kSetup, 13);  // name of output 1
  Type({22, 24, 4});  // "Wye"
  TapOn(kSetup, 14);  // style of output 2: 0 -> 1
  TapOn(kSetup, 20);  // type: 0 -> 1
  TapOn(kSetup, 20);  // 1 -> 2
  Run(300);
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "East"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 2), "***"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 5), "Wye"));
  EXPECT_TRUE(ButtonShows(kSetup, 14, 5));
  EXPECT_TRUE(ButtonShows(kSetup, 20, 9));

  TapOn(kSetup, 6);  // advanced
  ASSERT_EQ(Page(), kPageTurnoutSetupAdvanced);
  TapOn(kAdvanced, 8);  // option bit 1
  TapOn(kAdvanced, 5);  // defaults: type 2 moves in 0.1 s, power-up by address
  TapOn(kAdvanced, 8);  // option bit 1 again
  Run(300);
  EXPECT_TRUE(LabelShows(Field(kAdvanced, 1), "0.1 Sec"));
  EXPECT_TRUE(LabelShows(Field(kAdvanced, 2), "0.8 Sec"));
  EXPECT_TRUE(ButtonShows(kAdvanced, 8, 5));
  TapOn(kAdvanced, 4);
  ASSERT_EQ(Page(), kPageTurnoutSetup);

  TapOn(kSetup, 9);  // save
  EXPECT_EQ(c_->OperationBusy, 1);
  EXPECT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }, 10000));
  EXPECT_EQ(Page(), kPageTurnoutSetup);
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "East"));
  ProductRecord listed;
  ASSERT_TRUE(c_->Products.ProductListFind(kEastYardLadder, listed));
  EXPECT_STREQ(listed.Password.data(), "Pes") << "the controller takes control with it from now";

  // The module forgets what was not saved; what was saved it keeps.
  layout_->World().FindProduct(kEastYardLadder)->PowerCycle();
  const nlohmann::json module = Product(kEastYardLadder);
  ASSERT_TRUE(RunUntil([&] { return Product(kEastYardLadder)["controller"] == kController; }));
  EXPECT_EQ(module["name"], "East");
  EXPECT_EQ(module["turnoutType"], 2);
  EXPECT_EQ(module["options"], 2);
  EXPECT_EQ(module["activationTime"], 100);
  EXPECT_EQ(module["powerUpTime"], PageTurnoutSetupAdvanced::DefaultPowerUpTime(kEastYardLadder));

  // Control is taken again with the new password, and the pages read back.
  State().OutputNames = {};
  TapOn(kSetup, 7);
  ASSERT_EQ(Page(), kPageControlTurnout);
  ASSERT_TRUE(RunUntil([&] { return State().OutputNames[0][0] != '\0'; }));
  Run(300);
  EXPECT_TRUE(LabelShows(Field(kControl, 0), "Wye"));
  EXPECT_TRUE(ButtonShows(kControl, 3, 1)) << "style 1 at rest in 1";
  TapOn(kControl, 9);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "East"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 2), "***"));
  EXPECT_STREQ(State().Password.data(), "Pes");
}

struct FaultCase {
  std::int64_t faultWord;
  const char* text;
  const char* topic;
  bool marker;
};

TEST_F(TurnoutPagesTest, AModuleFaultIsShownWithItsOwnHelpTopic) {
  constexpr std::array<FaultCase, 4> kCases{{
      {0x0000, "OK - No Faults", "FaultXT-1NoFault", false},
      {0x0006, "Output Short+", "FaultXT-1Output Short", true},
      {0x0020, "Over Temperature Fault", "FaultXT-1Over Temperature Fault", true},
      {0x2000, "", "FaultXT-1", true},
  }};
  OpenTurnout(kSummitSwitches);
  for (const FaultCase& test : kCases) {
    SCOPED_TRACE(test.text);
    ASSERT_TRUE(layout_->World()
                    .FindProduct(kSummitSwitches)
                    ->SetStatus("faults.faultWord", test.faultWord));
    ASSERT_TRUE(RunUntil([&] { return State().FaultWord == test.faultWord; }));
    Run(200);
    EXPECT_EQ(Drawn(Record(kControl, 11)), test.marker);

    TapOn(kControl, test.marker ? 11 : 10);
    ASSERT_EQ(Page(), kPageTurnoutInformation);
    Run(500);
    EXPECT_TRUE(LabelShows(Field(kInformation, 5), test.text));
    TapOn(kInformation, 4);  // fault help
    EXPECT_EQ(Page(), kPageHelp);
    EXPECT_STREQ(c_->Help.topic.data(), test.topic);
    Run(300);
    EXPECT_EQ(Page(), kPageHelp) << "the topic is in the help file";
    c_->Pages.RequestedPage = kPageTurnoutInformation;  // as the help page's back button
    Run(300);
    TapOn(kInformation, 5);  // back
    ASSERT_EQ(Page(), kPageControlTurnout);
    Run(300);
  }
}

TEST_F(TurnoutPagesTest, InformationLinesAreCutToTheirFields) {
  OpenTurnout(kEastYardLadder);
  TapOn(kControl, 10);
  ASSERT_EQ(Page(), kPageTurnoutInformation);
  Run(500);
  ProductInfo& info = c_->Devices.ProductInfo;
  EXPECT_TRUE(LabelShows(Field(kInformation, 0), "Turnout Information"));
  // A product whose texts fill their fields, and a 31-character model.
  ProductRecord listed = RecordOf(kEastYardLadder);
  const std::string model(31, 'M');
  CopyText(listed.Model, model.c_str());
  WriteList({listed});
  CopyText(info.programName, "PROGRAMNAME12");
  CopyText(info.programRevision, "12345");
  CopyText(info.hardwareName, "HARDWARENAME14");
  CopyText(info.hardwareRevision, "1234");
  info.arrived = true;
  Run(200);
  EXPECT_TRUE(LabelShows(Field(kInformation, 2), "PROGRAMNAME1, Rev 12345"));
  Widget hardware = Field(kInformation, 3);
  hardware.width = 240;
  hardware.flags = 0;
  EXPECT_TRUE(LabelShows(hardware, (model + " - HARDWARENAME14, Rev 1234").c_str()));
}

TEST_F(TurnoutPagesTest, ControlTakenAwayDuringASaveLeavesTheHomeButtonWorking) {
  OpenTurnout(kEastYardLadder);
  TapOn(kControl, 9);
  ASSERT_EQ(Page(), kPageTurnoutSetup);
  Run(300);
  TapOn(kSetup, 9);  // save: the module takes 1.6 s to store
  ASSERT_EQ(c_->OperationBusy, 1);

  // Another controller says it took the module, as its RELEASE_CONTROL does.
  Run(200);
  c_->Devices.ReleaseControlReceived(kEastYardLadder);
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageInformation; }));
  EXPECT_STREQ(c_->AllPages.Information.Message(), "Control taken away!");
  EXPECT_EQ(c_->OperationBusy, 0);

  ExpectTheHomeButtonWorks();
}

// A message of the transfer engine ends the setup page and its save, and
// the module's status is no longer asked.
TEST_F(TurnoutPagesTest, AnEngineMessageEndsTheSetupPage) {
  OpenTurnout(kEastYardLadder);
  TapOn(kControl, 9);
  ASSERT_EQ(Page(), kPageTurnoutSetup);
  Run(300);
  TapOn(kSetup, 9);  // save
  ASSERT_EQ(c_->OperationBusy, 1);
  StartAFailingTransfer();
  ASSERT_TRUE(RunUntil([&] { return Showing(kNoResponse); }, 60000));
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(c_->Transfers.TransferFlags & TRANSFER_FAILED, 0);
  EXPECT_EQ(State().StatusPollActive, 0);
  ExpectTheHomeButtonWorks();
}

TEST_F(TurnoutPagesTest, TheChargingPageShowsTheSimulatedChargersFault) {
  Run(1500);
  c_->Pages.RequestedPage = kPageCharging;
  Run(300);
  constexpr const char* kLayout = "KE PageCharging";
  EXPECT_TRUE(LabelShows(Field(kLayout, 3), "Faulted"));
  EXPECT_TRUE(LabelShows(Field(kLayout, 2), "Over Temperature"));
  EXPECT_TRUE(LabelShows(Field(kLayout, 0), "Not in Simulator"));
  EXPECT_TRUE(ButtonShows(kLayout, 1, 1)) << "the first poll moves the animation on once";
  TapOn(kLayout, 2);
  EXPECT_EQ(Page(), kPageHelp);
  EXPECT_STREQ(c_->Help.topic.data(), "PageCharging");
}

}  // namespace
}  // namespace zk
