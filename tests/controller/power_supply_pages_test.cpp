// The power supply pages on a whole controller on the demo layout: the
// supply is opened as the selection page hands it over, then worked through
// touches only, and the supply's own state read back as the layout reports it.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "controller/demo_layout_fixture.h"
#include "devices/device_records.h"
#include "radio/transfer_engine.h"
#include "ui/pages/devices/page_power_supply_information.h"

namespace zk {
namespace {

// Address of the power supply on the demo layout; Supply and RecordOf look it up by this value.
constexpr std::uint32_t kMainLinePower = 0x00AB0101;
constexpr const char* kControl = "KE PageControlPowerSupply";
constexpr const char* kSetup = "KE PagePowerSupplySetup";
constexpr const char* kInformation = "KE PagePowerSupplyInformation";

// Records of the pages, as their layouts number them.
enum : int { kOutputSwitch = 0, kToMain = 1, kToSetup = 2, kToInformation = 7, kFaultMarker = 8 };
enum : int { kBack = 0, kEditName = 5, kEditPassword = 6, kSave = 8, kOption = 9 };
enum : int { kFaultHelp = 6, kInformationBack = 7 };
// Text fields of the setup and information layouts share numbers: kPasswordText belongs to the
// setup layout and kHardwareText to the information layout, and both are field 2.
enum : int {
  kNameText = 1,
  kPasswordText = 2,
  kHardwareText = 2,
  kFaultText = 3,
  kPercentText = 6
};

class PowerSupplyPagesTest : public test::DemoLayoutFixture {
 protected:
  // The controller's copy of the supply's state, unlike Supply, which reads the simulated
  // product's own state from the layout.
  PowerSupplyState& State() { return c_->Devices.PowerSupply.State; }
  nlohmann::json Supply() const { return Product(kMainLinePower); }

  // The control page for the supply, as the selection page opens it, with
  // the supply under control and its status asked.
  void OpenSupply() {
    // Selecting first, as the selection page does, gives the control page its supply; the wait
    // lasts until the layout reports this controller in control and the status poll is running.
    c_->Devices.PowerSupply.Select(RecordOf(kMainLinePower));
    c_->Pages.RequestedPage = kPageControlPowerSupply;
    ASSERT_TRUE(RunUntil([&] {
      return Page() == kPageControlPowerSupply && Supply()["controller"] == kController &&
             State().StatusPollActive != 0;
    }));
    Run(500);
  }
  void SwitchTo(bool on) {
    // The output button toggles, so the caller passes the state it expects next, and the wait ends
    // only when the supply itself reports that state.
    TapOn(kControl, kOutputSwitch);
    ASSERT_TRUE(RunUntil([&] { return Supply()["outputOn"] == on; }));
    Run(500);
  }
};

TEST_F(PowerSupplyPagesTest, TheOutputIsSwitchedAndItsReadingsShown) {
  OpenSupply();
  EXPECT_TRUE(LabelShows(Field(kControl, 0), "Main Line Power"));
  EXPECT_TRUE(LabelShows(Field(kControl, 1), "Control Power Supply"));
  EXPECT_TRUE(ButtonShows(kControl, kOutputSwitch, 0)) << "off as the supply reported it";

  SwitchTo(true);
  EXPECT_TRUE(ButtonShows(kControl, kOutputSwitch, 1));
  TapOn(kControl, kToInformation);
  ASSERT_EQ(Page(), kPagePowerSupplyInformation);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kInformation, kPercentText), "40%"));
  const ProductInfo& info = c_->Devices.ProductInfo;
  EXPECT_STREQ(info.programName.data(), "PR2358");
  EXPECT_TRUE(LabelShows(Field(kInformation, 4),
                         ("PR2358, Rev " + std::string(info.programRevision.data())).c_str()));
  EXPECT_EQ(State().LevelReading, 140);
  // LevelBar turns a level reading into a bar length: 140 gives 80 and 59 gives 0.
  EXPECT_EQ(PagePowerSupplyInformation::LevelBar(140), 80u);
  EXPECT_EQ(PagePowerSupplyInformation::LevelBar(59), 0u);

  TapOn(kInformation, kInformationBack);
  ASSERT_EQ(Page(), kPageControlPowerSupply);
  EXPECT_NE(State().StatusPollActive, 0) << "the supply's own pages keep its status coming";
  SwitchTo(false);
  EXPECT_TRUE(ButtonShows(kControl, kOutputSwitch, 0));
  // With the output off, the supply's percent reading drops to 0.
  EXPECT_EQ(Supply()["readings"]["percent"], 0);

  // Leaving for the main page stops the status poll and releases the supply.
  TapOn(kControl, kToMain);
  EXPECT_EQ(Page(), kPageMain);
  EXPECT_EQ(State().StatusPollActive, 0);
  EXPECT_EQ(c_->Devices.PowerSupply.CurrentPowerSupply, nullptr);
}

TEST_F(PowerSupplyPagesTest, TheHomeButtonLetsTheSupplyGoFromEachOfItsPages) {
  // -1 stays on the control page; the other two first move to setup or information, where the poll
  // must keep running, before the home button is pressed.
  for (const int button : std::array<int, 3>{-1, kToSetup, kToInformation}) {
    SCOPED_TRACE(button);
    OpenSupply();
    if (button >= 0) {
      TapOn(kControl, button);
      ASSERT_NE(Page(), kPageControlPowerSupply);
      Run(300);
      EXPECT_NE(State().StatusPollActive, 0);
    }
    c_->GoHome();
    Run(300);
    EXPECT_EQ(Page(), kPageMain);
    EXPECT_EQ(State().StatusPollActive, 0);
    EXPECT_EQ(c_->Devices.PowerSupply.CurrentPowerSupply, nullptr);
  }
}

TEST_F(PowerSupplyPagesTest, StopAllSwitchesThePowerSupplyOff) {
  OpenSupply();
  SwitchTo(true);
  TapOn(kControl, kToMain);
  ASSERT_EQ(Page(), kPageMain);
  ASSERT_EQ(Supply()["outputOn"], true);

  c_->Pages.RequestedPage = kPageStopAll;
  Run(300);
  // Record 3 of the stop-all layout is pressed at its centre; the busy count stays raised until
  // the stop finishes, and the supply's output must go off within a further second.
  const Widget powerOff = Record("KE PageStopAll", 3);
  PressAt(powerOff.x + powerOff.width / 2, powerOff.y + powerOff.height / 2);
  EXPECT_EQ(c_->OperationBusy, 1);
  ASSERT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }));
  EXPECT_TRUE(RunUntil([&] { return Supply()["outputOn"] == false; }, 1000));
}

TEST_F(PowerSupplyPagesTest, SetupIsSavedInTheSupplyAndReadBackAfterItsRestart) {
  OpenSupply();
  TapOn(kControl, kToSetup);
  ASSERT_EQ(Page(), kPagePowerSupplySetup);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSetup, kNameText), "Main Line Power"));
  EXPECT_TRUE(ButtonShows(kSetup, kOption, 0));

  TapOn(kSetup, kEditName);
  ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
  Type({24, 0, 17, 3});  // "Yard"
  ASSERT_EQ(Page(), kPagePowerSupplySetup);
  TapOn(kSetup, kEditPassword);
  Type({15, 4, 18});  // "Pes"
  // The option button toggles the option from 0 to 1.
  TapOn(kSetup, kOption);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSetup, kNameText), "Yard"));
  EXPECT_TRUE(LabelShows(Field(kSetup, kPasswordText), "***"));
  EXPECT_TRUE(ButtonShows(kSetup, kOption, 1));
  EXPECT_EQ(Supply()["name"], "Yard") << "live in the supply before it is saved";

  TapOn(kSetup, kSave);
  // A save raises the busy count at once, and a back touch while it is raised leaves the page
  // where it is.
  EXPECT_EQ(c_->OperationBusy, 1);
  TapOn(kSetup, kBack);
  EXPECT_EQ(Page(), kPagePowerSupplySetup) << "a save cannot be left";
  ASSERT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }, 10000));
  EXPECT_EQ(Page(), kPagePowerSupplySetup);
  // After the save, the product list holds the new name and password.
  ProductRecord listed;
  ASSERT_TRUE(c_->Products.ProductListFind(kMainLinePower, listed));
  EXPECT_STREQ(listed.Name.data(), "Yard");
  EXPECT_STREQ(listed.Password.data(), "Pes") << "the controller takes control with it from now";

  // The supply keeps what was saved, and is taken again with the new password.
  layout_->World().FindProduct(kMainLinePower)->PowerCycle();
  ASSERT_TRUE(RunUntil([&] { return Supply()["controller"] == kController; }));
  EXPECT_EQ(Supply()["name"], "Yard");
  EXPECT_EQ(Supply()["option"], 1);

  TapOn(kSetup, kBack);
  ASSERT_EQ(Page(), kPageControlPowerSupply);
  // The cached name and option are cleared, so the reopened setup page can only show them as read
  // again from the supply.
  State().ProductName = {};
  State().OptionByte = 0;
  TapOn(kControl, kToSetup);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSetup, kNameText), "Yard"));
  EXPECT_TRUE(LabelShows(Field(kSetup, kPasswordText), "***"));
  EXPECT_TRUE(ButtonShows(kSetup, kOption, 1));
}

TEST_F(PowerSupplyPagesTest, ASupplyThatIsOnRefusesToSave) {
  OpenSupply();
  SwitchTo(true);
  TapOn(kControl, kToSetup);
  Run(300);
  TapOn(kSetup, kSave);
  // With the output on, the save is refused with a message and the busy count is never raised.
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageInformation; }));
  EXPECT_STREQ(c_->AllPages.Information.Message(), "Output must be off.");
  EXPECT_EQ(c_->OperationBusy, 0);
}

// A message of the transfer engine ends the setup page and its save, and
// lets the supply go; a message shown before the page opened stays shown.
TEST_F(PowerSupplyPagesTest, AnEngineMessageEndsTheSetupPage) {
  OpenSupply();
  TapOn(kControl, kToSetup);
  ASSERT_EQ(Page(), kPagePowerSupplySetup);
  Run(300);
  TapOn(kSetup, kSave);
  ASSERT_EQ(c_->OperationBusy, 1);
  // A failing transfer during the save ends in the no-response message within 60 s; the page
  // clears the engine's failed flag, drops the busy count and releases the supply.
  StartAFailingTransfer();
  ASSERT_TRUE(RunUntil([&] { return Showing(kNoResponse); }, 60000));
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(c_->Transfers.TransferFlags & TRANSFER_FAILED, 0);
  EXPECT_EQ(c_->Devices.PowerSupply.CurrentPowerSupply, nullptr);
  EXPECT_EQ(State().StatusPollActive, 0);
  ExpectTheHomeButtonWorks();

  c_->Transfers.TransferFlags |= TRANSFER_FAILED;  // as a page left it that showed it
  OpenSupply();
  TapOn(kControl, kToSetup);
  Run(500);
  EXPECT_EQ(Page(), kPagePowerSupplySetup);
  // When the flag is set before the page opens, it is left as it was and the page stays open.
  EXPECT_NE(c_->Transfers.TransferFlags & TRANSFER_FAILED, 0);
}

struct FaultCase {
  // The value set as faults.faultWord on the simulated supply; marker says whether the control
  // page draws its fault marker.
  std::int64_t faultWord;
  const char* text;
  const char* topic;  // null: the fault help button does nothing
  bool marker;
};

TEST_F(PowerSupplyPagesTest, AFaultIsShownWithItsOwnHelpTopic) {
  // Only the zero fault word leaves the marker off; 0x80 shows an empty fault line and has no help
  // topic.
  constexpr std::array<FaultCase, 5> kCases{{
      {0x00, "OK - No Faults", "FaultEBX-75NoFault", false},
      {0x05, "Power Up No Voltage", "FaultEBX-75PowerUpNoVoltage", true},
      {0x20, "Hardware Over Voltage", "FaultEBX-75HardwareOvervoltage", true},
      {0x40, "File Error", "FaultEBX-75FileError", true},
      {0x80, "", nullptr, true},
  }};
  OpenSupply();
  for (const FaultCase& test : kCases) {
    SCOPED_TRACE(test.text);
    // The fault is set on the supply itself, and the pages are checked only once the controller's
    // state carries the same word.
    ASSERT_TRUE(layout_->World()
                    .FindProduct(kMainLinePower)
                    ->SetStatus("faults.faultWord", test.faultWord));
    ASSERT_TRUE(RunUntil([&] { return State().FaultWord == test.faultWord; }));
    Run(200);
    EXPECT_EQ(Drawn(Record(kControl, kFaultMarker)), test.marker);

    TapOn(kControl, kToInformation);
    ASSERT_EQ(Page(), kPagePowerSupplyInformation);
    Run(300);
    EXPECT_TRUE(LabelShows(Field(kInformation, kFaultText), test.text));
    TapOn(kInformation, kFaultHelp);
    if (test.topic == nullptr) {
      EXPECT_EQ(Page(), kPagePowerSupplyInformation);
    } else {
      EXPECT_EQ(Page(), kPageHelp);
      EXPECT_STREQ(c_->Help.topic.data(), test.topic);
      Run(300);
      EXPECT_EQ(Page(), kPageHelp) << "the topic is in the help file";
      c_->Pages.RequestedPage = kPagePowerSupplyInformation;  // as the help page's back button
      Run(300);
    }
    TapOn(kInformation, kInformationBack);
    ASSERT_EQ(Page(), kPageControlPowerSupply);
    Run(300);
  }
}

TEST_F(PowerSupplyPagesTest, TheHardwareLineIsCutToItsField) {
  OpenSupply();
  TapOn(kControl, kToInformation);
  Run(500);
  // A 31-character model in the product list and long program and hardware names make the hardware
  // line too long for its field.
  ProductRecord listed = RecordOf(kMainLinePower);
  const std::string model(31, 'M');
  CopyText(listed.Model, model.c_str());
  WriteList({listed});
  ProductInfo& info = c_->Devices.ProductInfo;
  CopyText(info.programName, "PROGRAMNAME1");
  CopyText(info.programRevision, "12345");
  CopyText(info.hardwareName, "HARDWARENAME14");
  CopyText(info.hardwareRevision, "1234");
  info.arrived = true;
  Run(200);
  EXPECT_TRUE(LabelShows(Field(kInformation, 4), "PROGRAMNAME1, Rev 12345"));
  Widget hardware = Field(kInformation, kHardwareText);
  // The check uses the field widened to 240 pixels with its flags cleared, the area the cut line
  // may draw in.
  hardware.width = 240;
  hardware.flags = 0;
  EXPECT_TRUE(Drawn(hardware));
  // 58 characters do not fit 240 pixels: what is cut leaves the rest of the
  // row and the rows below it untouched.
  Widget beside = hardware;
  beside.x = static_cast<std::int16_t>(hardware.x + hardware.width);
  beside.width = static_cast<std::int16_t>(320 - beside.x);
  EXPECT_FALSE(Drawn(beside));
  Widget below = Field(kInformation, kFaultText);
  below.y = static_cast<std::int16_t>(hardware.y + hardware.height);
  below.height = static_cast<std::int16_t>(Field(kInformation, kFaultText).y - below.y);
  EXPECT_FALSE(Drawn(below));
}

TEST_F(PowerSupplyPagesTest, ControlTakenAwayDuringASaveLeavesTheHomeButtonWorking) {
  OpenSupply();
  TapOn(kControl, kToSetup);
  ASSERT_EQ(Page(), kPagePowerSupplySetup);
  Run(300);
  TapOn(kSetup, kSave);  // the supply takes 1.6 s to store
  ASSERT_EQ(c_->OperationBusy, 1);

  Run(200);
  // Control released 200 ms into a save that takes 1.6 s ends the save with a message, clears the
  // busy count and lets the supply go.
  c_->Devices.ReleaseControlReceived(kMainLinePower);
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageInformation; }));
  EXPECT_STREQ(c_->AllPages.Information.Message(), "Control taken away!");
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(c_->Devices.PowerSupply.CurrentPowerSupply, nullptr);

  ExpectTheHomeButtonWorks();
}

}  // namespace
}  // namespace zk
