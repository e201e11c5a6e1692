// Whole controllers on one virtual air taking control of a simulated DCC
// command station and driving its DCC locomotives through it.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "devices/device_records.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"
#include "virtual/simulated_dcc_station.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

// Identity the first controller joins the world with; `station_.Controller()` is compared against
// it to see which controller holds the station.
constexpr std::uint32_t kFirstController = 0x12345678;
constexpr std::uint32_t kSecondController = 0x12345679;
// The simulated station's description and the record the controller picks share this address, so
// the controller's commands reach this product.
constexpr std::uint32_t kStation = 0x00CC0001;
// The station carries this locomotive and `kMainline`. The tests drive only `kMainline` and check
// that this one keeps speed 0.
constexpr std::uint16_t kSwitcher = 3;
constexpr std::uint16_t kMainline = 1234;

// The world builds the simulated station from this description. The fault word and readings are
// what `TheStatusReachesTheRecord` expects back in the controller's state, and `Described`
// searches the locomotive list.
ProductDescription Station() {
  ProductDescription spec;
  spec.kind = SimulatedDccStation::kKind;
  spec.model = "DCC-1";
  spec.address = kStation;
  spec.name = "Yard Station";
  spec.password = "77";
  spec.faults = {{"faultWord", 0x0004}};
  spec.readings = {{"percent", 40}, {"level", 130}};
  spec.dccLocomotives = {{kSwitcher, "Switcher"}, {kMainline, "Mainline"}};
  return spec;
}

// The record as the product list holds it, with the station's own password "77". The address
// parameter aims the same record at the refusing stations added later.
ProductRecord StationRecord(std::uint32_t address = kStation) {
  ProductRecord record;
  record.Address = address;
  record.Kind = PRODUCT_DCC_COMMAND_STATION;
  CopyText(record.Name, "Yard Station");
  CopyText(record.Password, "77");
  return record;
}

class DccStationTest : public test::ControllerFixture {
 protected:
  // `station_` refers into `world_`, so `world_` must be built first. Its declaration above
  // `station_` fixes that order.
  DccStationTest() : station_(world_.AddProduct<SimulatedDccStation>(Station())) {}

  // The controller is made on first use, so tests can add their own products to the world before
  // it starts. The first controller uses the fixture's own services.
  Controller& First() {
    if (first_ == nullptr) first_ = &Add({host_, guard_, storage_, disk_}, kFirstController);
    return *first_;
  }
  // Each new controller gets 100 ms of world time to start before the test uses the controller
  // held in its world node.
  Controller& Add(ControllerServices services, std::uint32_t identity) {
    WorldController* node = world_.AddController(services, identity);
    EXPECT_NE(node, nullptr);
    Run(100);
    return node->Controller;
  }
  void Run(int ms) { world_.RunMs(static_cast<std::uint64_t>(ms)); }
  // The world advances one step at a time until `done` holds, and false comes back once `limitMs`
  // of world time has passed. `done` is checked before every step, so a condition that already
  // holds returns at once without advancing time.
  bool RunUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const std::uint64_t end = world_.Now() + static_cast<std::uint64_t>(limitMs);
    while (!done()) {
      if (world_.Now() >= end) return false;
      world_.Step();
    }
    return true;
  }
  // As the selection page does with a command station, asked again while
  // the station refuses it for storing its settings.
  bool TakeStation(Controller& c, std::uint32_t address = kStation) {
    DccCommandStation& station = c.Devices.DccStation;
    station.Choose(StationRecord(address));
    return RunUntil([&] {
      // While the station answers that it is storing its settings, the busy flag is cleared and
      // control is asked for again. A refusal for storing therefore only delays the grant.
      if ((station.State.ControlFlags & kDccStorageBusy) != 0) {
        station.State.ControlFlags &= static_cast<std::uint16_t>(~kDccStorageBusy);
        station.TakeControl();
      }
      return (station.State.ControlFlags & kDccControlGranted) != 0;
    });
  }
  // As the selection page does with a DCC locomotive; true once it is driven.
  LocomotiveSlot* TakeLocomotive(Controller& c, std::uint16_t address) {
    // A slot is added for the address and picked. One step lets the pick be acted on before the
    // wait begins.
    LocomotiveSlot* slot = c.Control.LocomotiveSlotAdd(DccLocomotiveRecord(address));
    EXPECT_NE(slot, nullptr);
    if (slot == nullptr) return nullptr;
    c.Control.PickLocomotive(*slot);
    world_.Step();
    // The knob drives a locomotive once control is taken.
    RunUntil(
        [&] { return c.KnobTarget == &slot->Speed || c.Control.SelectedLocomotive == nullptr; });
    // The wait ends without the knob on the slot's speed when it timed out or the selection was
    // dropped. This happens when no station is under control, and the caller then gets nullptr.
    if (c.KnobTarget != &slot->Speed) return nullptr;
    // The controller runs 60 ms more after the knob is set before the slot is handed back.
    Run(60);
    return slot;
  }
  // The simulated station's JSON state is searched for the entry with this address. An address the
  // station does not list gives an empty json.
  nlohmann::json Described(std::uint16_t address) const {
    nlohmann::json state;
    station_.DescribeState(state);
    for (const nlohmann::json& loco : state["dccLocomotives"]) {
      if (loco["address"] == address) return loco;
    }
    return {};
  }

  VirtualWorld world_;
  SimulatedDccStation& station_;
  Controller* first_ = nullptr;
};

TEST_F(DccStationTest, DrivesADccLocomotiveThroughTheStation) {
  Controller& c = First();
  ASSERT_TRUE(TakeStation(c));
  EXPECT_EQ(station_.Controller(), kFirstController);
  EXPECT_EQ(c.Devices.DccStation.State.Responding, 1);

  LocomotiveSlot* slot = TakeLocomotive(c, kMainline);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(c.KnobTarget, &slot->Speed);
  EXPECT_EQ(slot->PingRegistered, 0) << "DCC locomotives get no PING";
  const SimulatedDccStation::Locomotive* loco = station_.Find(kMainline);
  EXPECT_EQ(loco->controller, kFirstController);
  // The slot keeps the handle the station assigned to this locomotive.
  EXPECT_EQ(slot->ControlHandle, loco->handle);

  // Knob value 420 is expected to arrive as speed 420 in the station's state after 300 ms of world
  // time.
  c.KnobValue = 420;
  Run(300);
  c.Control.ReverseLink();
  // The whole function word is set, and then function 3 is sent. The station is expected to report
  // exactly 0x0009.
  slot->Functions = 0x0009;
  c.Control.SendFunction(*slot, 3);
  Run(300);
  const nlohmann::json state = Described(kMainline);
  EXPECT_EQ(state["speed"], 420);
  EXPECT_EQ(state["direction"], 0);
  EXPECT_EQ(state["functions"], 0x0009);
  EXPECT_EQ(Described(kSwitcher)["speed"], 0) << "the other locomotive is untouched";
}

TEST_F(DccStationTest, WithoutAStationUnderControlADccLocomotiveIsNotReached) {
  // The list holds no station, so none was picked at start-up.
  Controller& c = First();
  EXPECT_EQ(TakeLocomotive(c, kMainline), nullptr);
  // Not a single command reached the station, which shows the controller never addressed it for
  // the locomotive.
  EXPECT_EQ(station_.Stats().commands, 0u);
}

TEST_F(DccStationTest, TheStatusReachesTheRecord) {
  Controller& c = First();
  ASSERT_TRUE(TakeStation(c));
  // A constant PING update to the station; its replies carry the fault word and readings into the
  // controller's `DccStationState`.
  c.Radio->Engine.RfAddConstantUpdate(kStation, COMMAND_PING, {}, 0, 0, kRfCommandStation, 0);
  const DccStationState& state = c.Devices.DccStation.State;
  ASSERT_TRUE(RunUntil([&] { return state.FaultWord != 0; }));
  EXPECT_EQ(state.FaultWord, 0x0004);
  EXPECT_EQ(state.PercentReading, 40);
  EXPECT_EQ(state.LevelReading, 130);
}

TEST_F(DccStationTest, AnotherControllerTakesTheStationAway) {
  Controller& c = First();
  ASSERT_TRUE(TakeStation(c));
  // The second controller gets its own services from the resource folder, apart from the fixture's
  // services that the first controller uses.
  test::OwnServices own(ResourceFolder());
  Controller& second = Add(own.Services(), kSecondController);
  ASSERT_TRUE(TakeStation(second));
  EXPECT_EQ(station_.Controller(), kSecondController);

  // The first controller finds out with its next command to the station.
  RfCommandData output = ItemWrite(c.Devices.DccStation.State.ControlHandle, 0);
  output.U8(1);
  c.Radio->Engine.RfQueueCommand(kStation, COMMAND_SET_DATA, output.Bytes(), false, false, 0,
                                 kRfCommandStation, 0, 0, 0);
  // `Current()` turning false marks the loss. The 300 ms that follow let the information page and
  // its message appear.
  ASSERT_TRUE(RunUntil([&] { return !c.Devices.DccStation.Current(); }));
  Run(300);
  EXPECT_EQ(c.Pages.CurrentPage, kPageInformation);
  EXPECT_EQ(std::string(c.AllPages.Information.Message()), "Control taken away!");
  EXPECT_FALSE(station_.OutputOn());
}

// A station that grants itself but refuses every DCC locomotive as linked,
// with a member count no link can have.
class LinkRefusingStation final : public SimulatedProduct {
 public:
  // An address apart from the main station's, so both stations exist in the same world.
  static constexpr std::uint32_t kAddress = 0x00CC0002;
  explicit LinkRefusingStation(VirtualAir& air) : SimulatedProduct(air, kAddress) {
    // Every TAKE_CONTROL is answered with an acknowledgement, so `TakeStation` succeeds against
    // this product.
    Handle(COMMAND_TAKE_CONTROL, 4, [](const ProductCommand&, ProductReply& reply) {
      reply.Ack(std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 1, 0});
    });
    Handle(COMMAND_DCC_READ_LINK, 2, [](const ProductCommand&, ProductReply& reply) {
      reply.Ack(std::array<std::uint8_t, 2>{0, 0});
    });
    // Every DCC take-control is refused with `kNakBadLink`. The first two command bytes are echoed
    // back, byte 2 is set to 200 and the rest is filled with 0x77.
    Handle(COMMAND_DCC_TAKE_CONTROL, 7, [](const ProductCommand& command, ProductReply& reply) {
      std::array<std::uint8_t, 40> more{};
      more.fill(0x77);
      more[0] = command.data[0];
      more[1] = command.data[1];
      more[2] = 200;
      reply.Nak(kNakBadLink, more);
    });
  }
};

TEST_F(DccStationTest, ABadLinkListTooLongForALinkIsNotKept) {
  // The station is added before `First()`, so it is already in the world when the controller
  // starts.
  world_.AddProduct<LinkRefusingStation>();
  Controller& c = First();
  ASSERT_TRUE(TakeStation(c, LinkRefusingStation::kAddress));
  EXPECT_EQ(TakeLocomotive(c, kMainline), nullptr);
  const LocomotiveSlot* slot = c.Control.LocomotiveSlotFind(kMainline);
  ASSERT_NE(slot, nullptr);
  // The slot stays listed, marked with `kSlotBadLink`. The oversized list is not copied, so
  // `ReportedLink.count` stays 0.
  EXPECT_NE(slot->SlotStatus & kSlotBadLink, 0);
  EXPECT_EQ(c.Control.ReportedLink.count, 0);
  Run(300);
  EXPECT_EQ(std::string(c.AllPages.Information.Message()), "Take Control Denied: Bad Link");
}

// A station that grants itself and reports every DCC locomotive in a link
// of more members than a link can have.
class OverlongLinkStation final : public SimulatedProduct {
 public:
  // An address apart from the other stations.
  static constexpr std::uint32_t kAddress = 0x00CC0003;
  explicit OverlongLinkStation(VirtualAir& air) : SimulatedProduct(air, kAddress) {
    Handle(COMMAND_TAKE_CONTROL, 4, [](const ProductCommand&, ProductReply& reply) {
      reply.Ack(std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 1, 0});
    });
    Handle(COMMAND_DCC_READ_LINK, 2, [](const ProductCommand&, ProductReply& reply) {
      std::array<std::uint8_t, 40> report{};
      report.fill(0x77);
      // Byte 1 carries the member count 200, and the bytes after it are 0x77 filler.
      report[0] = 1;
      report[1] = 200;
      reply.Ack(report);
    });
  }
};

TEST_F(DccStationTest, AReportedLinkTooLongForALinkIsNotKept) {
  world_.AddProduct<OverlongLinkStation>();
  Controller& c = First();
  ASSERT_TRUE(TakeStation(c, OverlongLinkStation::kAddress));
  EXPECT_EQ(TakeLocomotive(c, kMainline), nullptr) << "no report: control is never taken";
  EXPECT_EQ(c.Control.ReportedLink.count, 0);
  // No link-report event is raised for the rejected report.
  EXPECT_EQ(c.Control.LocomotiveEvents & kEventLinkReport, 0);
}

// A save whose station is taken by another controller meanwhile: the
// message leaves the page that ran it, so the save must end with it.
TEST_F(DccStationTest, ControlTakenAwayDuringASaveEndsTheSave) {
  Controller& c = First();
  ASSERT_TRUE(TakeStation(c));
  // The save marks `OperationBusy`, which stays 1 while the save runs.
  c.Devices.DccStation.StartSave(c.OperationBusy);
  Run(200);
  EXPECT_EQ(c.OperationBusy, 1) << "the save runs until its page ends it";

  test::OwnServices own(ResourceFolder());
  Controller& second = Add(own.Services(), kSecondController);
  ASSERT_TRUE(TakeStation(second));
  // The first controller stops treating the station as current once the second controller takes
  // it.
  ASSERT_TRUE(RunUntil([&] { return !c.Devices.DccStation.Current(); }));
  Run(300);
  EXPECT_EQ(std::string(c.AllPages.Information.Message()), "Control taken away!");
  // The save is ended along with the page, so `OperationBusy` drops back to 0.
  EXPECT_EQ(c.OperationBusy, 0);
  // The station's command count before and after another second of world time must match, showing
  // the save stopped polling.
  const std::uint64_t heard = station_.Stats().commands;
  Run(1000);
  EXPECT_EQ(station_.Stats().commands, heard) << "the save's status is no longer asked";
}

}  // namespace
}  // namespace zk
