// A user's evening on the demo layout, through the pages only: search, pick
// a locomotive, drive it with the knob, stop all, and lose it to another
// controller. Checked on the screen and on the simulated locomotives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/demo_layout_fixture.h"
#include "radio/radio_packet_log.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr const char* kMain = "KE PageMain";
constexpr const char* kSelect = "KE PageSelectProduct";
constexpr const char* kDrive = "KE PageControlLocomotive";
constexpr const char* kStop = "KE PageStopAll";
constexpr const char* kInformation = "KE PageInformation";
constexpr std::uint32_t kFirst = 0x00D10001;
constexpr std::uint32_t kSecond = 0x00D10002;
constexpr ProductAddress kUnionPacific = 0x00AB0001;
constexpr ProductAddress kShay = 0x00AB0002;

std::filesystem::path Demo() {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  return std::filesystem::path(bin != nullptr ? bin : "bin") / "virtual-layouts" / "demo.json";
}

// The packets the controller handed its DI-1, by destination.
class SentPackets final : public RadioPacketLog {
 public:
  void RadioPacket(const RadioLogPacket& packet) override {
    if (packet.direction != RadioDirection::Sent) return;
    sent_.push_back({packet.destination, {packet.payload.begin(), packet.payload.end()}});
  }
  // Whether a COMMAND_SET_DATA of `item` carrying `value` went to `address`.
  bool SetData(ProductAddress address, std::uint8_t item,
               const std::vector<std::uint8_t>& value) const {
    for (const auto& [to, payload] : sent_) {
      if (to != address || payload.size() != 3 + value.size()) continue;
      if (payload[0] == COMMAND_SET_DATA && payload[2] == item &&
          std::equal(value.begin(), value.end(), payload.begin() + 3)) {
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> sent_;
};

class DriveScenarioTest : public test::WorldFixture {
 protected:
  DriveScenarioTest() {
    world_ = &demo_;
    tapSettleMs_ = 250;
  }
  void SetUp() override {
    std::string error;
    const std::optional<LayoutDescription> demo = ReadLayoutFile(Demo(), error);
    ASSERT_TRUE(demo) << error;
    for (const ProductDescription& p : demo->products) demo_.AddProduct(p);
  }
  // A controller of the world, past its start page; the helpers act on it.
  Controller& Join(ControllerServices services, std::uint32_t identity) {
    WorldController* node = demo_.AddController(services, identity);
    EXPECT_NE(node, nullptr);
    c_ = &node->Controller;
    Run(200);
    TapAt(160, 120);
    EXPECT_EQ(Page(), kPageMain);
    return *c_;
  }

  void Turn(std::uint16_t value) {
    c_->KnobValue = value;
    Run(400);
  }
  // The locomotive named `name` picked from its tile on the selection page,
  // the first take control's message dismissed.
  void Pick(const char* name) {
    TapOn(kMain, 3);
    ASSERT_EQ(Page(), kPageSelectProduct);
    TapTile(name);
    ASSERT_TRUE(RunUntil(
        [&] {
          return Showing(kButtonsRead) || (Page() == kPageControlLocomotive && c_->KnobTarget);
        },
        60000));
    if (Showing(kButtonsRead)) TapOn(kInformation, 1);  // "Exit"
    ASSERT_EQ(Page(), kPageControlLocomotive);
    EXPECT_TRUE(LabelShows(Record(kDrive, 0, true), name));
  }

  VirtualWorld demo_;
};

TEST_F(DriveScenarioTest, SearchPickDriveStopAllAndLoseTheLocomotive) {
  SentPackets radio;
  ControllerServices services{host_, guard_, storage_, disk_};
  services.radioLog = &radio;
  Controller& first = Join(services, kFirst);
  SearchUntilListed(kUnionPacific);
  SearchUntilListed(kShay);

  // Driven with the knob, reversed, the headlight switched on.
  Pick("Union Pacific 844");
  Turn(500);
  EXPECT_TRUE(LabelShows(Record(kDrive, 1, true), "50.0%"));
  TapOn(kDrive, 0);
  TapAt(30, 178);  // function 0
  nlohmann::json up = Product(kUnionPacific);
  EXPECT_EQ(up["speed"], 500);
  EXPECT_EQ(up["direction"], 0);
  EXPECT_EQ(up["functions"], 1);
  EXPECT_EQ(up["controller"], kFirst);
  EXPECT_TRUE(radio.SetData(kUnionPacific, kLocoSetSpeed, {500 & 0xFF, 500 >> 8}));
  EXPECT_TRUE(radio.SetData(kUnionPacific, kLocoSetDirection, {0, 0}));
  EXPECT_TRUE(radio.SetData(kUnionPacific, kLocoSetFunction, {0, 1}));

  // A second locomotive, then stop all from the main page stops both.
  TapOn(kDrive, 3);
  Pick("Westside Lumber Shay 15");
  Turn(300);
  EXPECT_EQ(Product(kShay)["speed"], 300);
  TapOn(kDrive, 3);
  TapOn(kMain, 7);
  ASSERT_EQ(Page(), kPageStopAll);
  TapOn(kStop, 4);  // zero speed
  ASSERT_TRUE(RunUntil([&] { return first.AllPages.StopAll.Finished(); }, 60000));
  Run(300);
  for (const nlohmann::json& p : world_->ProductStates()) {
    if (p.contains("speed")) {
      EXPECT_EQ(p["speed"], 0) << p["name"];
    }
  }
  EXPECT_TRUE(Drawn(Record(kStop, 5))) << "done offered";
  TapOn(kStop, 5);
  ASSERT_EQ(Page(), kPageMain);

  // Another controller takes the locomotive this one drives.
  Pick("Union Pacific 844");
  Turn(200);
  test::OwnServices own(ResourceFolder());
  Join(own.Services(), kSecond);
  SearchUntilListed(kUnionPacific);
  Pick("Union Pacific 844");
  EXPECT_EQ(Product(kUnionPacific)["controller"], kSecond);

  c_ = &first;
  Turn(250);
  ASSERT_TRUE(RunUntil([&] { return Showing("Control taken away!"); }, 5000));
  EXPECT_EQ(first.OperationBusy, 0);
  TapOn(kInformation, 1);  // "Exit"
  EXPECT_EQ(Page(), kPageMain);
  TapOn(kMain, 3);
  EXPECT_EQ(Page(), kPageSelectProduct) << "the pages still answer";
}

// Two locomotives linked from the control page move and turn as one.
TEST_F(DriveScenarioTest, ALinkOfTwoIsBuiltAndDrivenFromThePage) {
  Join({host_, guard_, storage_, disk_}, kFirst);
  SearchUntilListed(kUnionPacific);
  SearchUntilListed(kShay);
  Pick("Union Pacific 844");
  Run(3000);  // the button table read in
  if (Showing(kButtonsRead)) TapOn(kInformation, 1);

  TapOn(kDrive, 6);  // link
  ASSERT_EQ(Page(), kPageSelectProduct) << c_->AllPages.Information.Message();
  EXPECT_TRUE(LabelShows(Record(kSelect, 0, true), "Select Locomotive #1"));
  for (const char* name : {"Union Pacific 844", "Westside Lumber Shay 15"}) TapTile(name);
  ASSERT_TRUE(Drawn(Record(kSelect, 0))) << "finish offered with two members";
  TapOn(kSelect, 0);
  Run(3000);  // control taken of both, the lead's button table read in
  if (Showing(kButtonsRead)) TapOn(kInformation, 1);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  EXPECT_TRUE(LabelShows(Record(kDrive, 2, true), "MU=2"));

  Turn(400);
  TapOn(kDrive, 0);
  Run(500);
  for (ProductAddress member : {kUnionPacific, kShay}) {
    const nlohmann::json state = Product(member);
    EXPECT_EQ(state["speed"], 400) << state["name"];
    EXPECT_EQ(state["direction"], 0) << state["name"];
    EXPECT_EQ(state["controller"], kFirst) << state["name"];
  }
}

}  // namespace
}  // namespace zk
