// Whole controllers on one virtual air taking control of simulated power
// supplies and accessory and turnout modules, switching them and reading
// their state, as the device pages drive them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "devices/accessory_control.h"
#include "devices/power_supply_control.h"
#include "virtual/simulated_accessory.h"
#include "virtual/simulated_power_supply.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

// Identity of the first controller; the products' `Controller()` is compared against it.
constexpr std::uint32_t kFirstController = 0x12345678;
constexpr std::uint32_t kSecondController = 0x12345679;
constexpr std::uint32_t kSupply = 0x00AB0101;
constexpr std::uint32_t kLadder = 0x00AB0201;

// Every device gets the same name. The password defaults to empty, which the first password case
// also sends.
ProductDescription Device(std::uint8_t kind, std::uint32_t address, const char* model,
                          const char* password = "") {
  ProductDescription spec;
  spec.kind = kind;
  spec.address = address;
  spec.model = model;
  spec.name = "Layout Device";
  spec.password = password;
  return spec;
}

// The password comes separately from `spec`, so a test can send a password other than the
// product's own.
ProductRecord RecordOf(const ProductDescription& spec, const char* password) {
  ProductRecord record;
  record.Address = spec.address;
  record.Kind = spec.kind;
  CopyText(record.Model, spec.model.c_str());
  CopyText(record.Name, spec.name.c_str());
  CopyText(record.Password, password);
  return record;
}

class DeviceControlTest : public test::ControllerFixture {
 protected:
  // Each new controller gets 100 ms of world time to start before use.
  Controller& Add(ControllerServices services, std::uint32_t identity) {
    WorldController* node = world_.AddController(services, identity);
    EXPECT_NE(node, nullptr);
    Run(100);
    return node->Controller;
  }
  // The controller is made on first use with the fixture's own services. Later controllers bring
  // their own.
  Controller& First() {
    if (first_ == nullptr) first_ = &Add({host_, guard_, storage_, disk_}, kFirstController);
    return *first_;
  }
  void Run(int ms) { world_.RunMs(static_cast<std::uint64_t>(ms)); }
  // `done` is checked before each step. A timeout after `limitMs` of world time returns false.
  bool RunUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const std::uint64_t end = world_.Now() + static_cast<std::uint64_t>(limitMs);
    while (!done()) {
      if (world_.Now() >= end) return false;
      world_.Step();
    }
    return true;
  }
  // True only while the information page is current with exactly `text` as its message.
  static bool Showing(const Controller& c, const std::string& text) {
    return c.Pages.CurrentPage == kPageInformation && c.AllPages.Information.Message() == text;
  }
  // Picks the product as the selection page does and waits for the answer.
  std::uint16_t TakePowerSupply(Controller& c, const ProductDescription& spec,
                                const char* password) {
    PowerSupplyControl& supply = c.Devices.PowerSupply;
    supply.Select(RecordOf(spec, password));
    const auto answered = [&] { return (supply.State.ControlFlags & 0x0F) != 0; };
    EXPECT_TRUE(RunUntil(answered));
    return supply.State.ControlFlags;
  }
  // The wait ends on a grant, a bad password or a busy answer, and the whole flag word is
  // returned.
  std::uint16_t TakeAccessory(Controller& c, const ProductDescription& spec, const char* password) {
    AccessoryControl& accessory = c.Devices.Accessory;
    accessory.Select(RecordOf(spec, password));
    const auto answered = [&] {
      return (accessory.State.ControlFlags &
              (kAccessoryControlGranted | kAccessoryBadPassword | kAccessoryBusy)) != 0;
    };
    EXPECT_TRUE(RunUntil(answered));
    return accessory.State.ControlFlags;
  }

  VirtualWorld world_;
  Controller* first_ = nullptr;
};

// The product's own password, the password the controller sends, and whether control is expected.
struct PasswordCase {
  const char* product;
  const char* sent;
  bool granted;
};

TEST_F(DeviceControlTest, ControlOfEachKindIsTakenWithItsPasswordOnly) {
  constexpr std::array<PasswordCase, 3> kCases{{
      {"", "", true},
      {"ladder", "ladder", true},
      {"ladder", "ladle", false},
  }};
  Controller& c = First();
  // The address is incremented before each product, so every product is new. The first case gets
  // 0x00AB0301 for the supply and 0x00AB0302 for the module, and the third case gets 0x00AB0305
  // and 0x00AB0306.
  std::uint32_t address = 0x00AB0300;
  for (const PasswordCase& test : kCases) {
    SCOPED_TRACE(std::string(test.product) + " / " + test.sent);
    const ProductDescription supplySpec =
        Device(SimulatedPowerSupply::kKind, ++address, "EBX-56", test.product);
    SimulatedPowerSupply& supply = world_.AddProduct<SimulatedPowerSupply>(supplySpec);
    const std::uint16_t supplyFlags = TakePowerSupply(c, supplySpec, test.sent);
    EXPECT_EQ((supplyFlags & kPowerControlGranted) != 0, test.granted);
    EXPECT_EQ((supplyFlags & kPowerBadPassword) != 0, !test.granted);
    // On a refusal the product stays with `kNobody` and the controller keeps handle 0. On a grant
    // the controller holds the product's own handle.
    EXPECT_EQ(supply.Controller(), test.granted ? kFirstController : SimulatedControl::kNobody);
    EXPECT_EQ(c.Devices.PowerSupply.State.ControlHandle, test.granted ? supply.ControlHandle() : 0);

    const ProductDescription moduleSpec =
        Device(SimulatedAccessory::kKind, ++address, "WY-1", test.product);
    SimulatedAccessory& module = world_.AddProduct<SimulatedAccessory>(moduleSpec);
    const std::uint16_t moduleFlags = TakeAccessory(c, moduleSpec, test.sent);
    EXPECT_EQ((moduleFlags & kAccessoryControlGranted) != 0, test.granted);
    EXPECT_EQ((moduleFlags & kAccessoryBadPassword) != 0, !test.granted);
    EXPECT_EQ(module.Controller(), test.granted ? kFirstController : SimulatedControl::kNobody);
  }
}

struct TurnoutCase {
  const char* model;
  // How long the module reports the output as moving before it rests in its new position.
  std::int64_t activationMs;
};

TEST_F(DeviceControlTest, AThrownTurnoutMovesForItsActivationTimeThenRestsInItsNewPosition) {
  constexpr std::array<TurnoutCase, 2> kCases{{{"XT-1", 2000}, {"XT-2S", 600}}};
  Controller& c = First();
  // Each case's module gets a fresh address starting at `kLadder` + 1.
  std::uint32_t address = kLadder;
  for (const TurnoutCase& test : kCases) {
    SCOPED_TRACE(test.model);
    ProductDescription spec = Device(SimulatedAccessory::kKind, ++address, test.model);
    spec.readings["activationTime"] = test.activationMs;
    SimulatedAccessory& module = world_.AddProduct<SimulatedAccessory>(spec);
    AccessoryControl& turnout = c.Devices.Accessory;
    ASSERT_NE(TakeAccessory(c, spec, "") & kAccessoryControlGranted, 0);
    // Positions are only updated while a status request is registered. The wait for position 1
    // confirms the output rests before it is thrown.
    turnout.RegisterStatusRequest();
    ASSERT_TRUE(RunUntil([&] { return turnout.State.Position(1) == 1; }));

    turnout.ThrowOutput(1);
    // Position 0 is the controller's moving state, set at once by `ThrowOutput` before any reply.
    EXPECT_EQ(turnout.State.Position(1), 0) << "shown as moving at once";
    const std::uint64_t thrown = world_.Now();
    ASSERT_TRUE(RunUntil([&] { return turnout.State.Position(1) == 2; }, 5000));
    // The move must last at least the activation time and end less than 700 ms after it. For XT-2S
    // that is 600 ms to 1299 ms after the throw.
    EXPECT_GE(world_.Now() - thrown, static_cast<std::uint64_t>(test.activationMs));
    EXPECT_LT(world_.Now() - thrown, static_cast<std::uint64_t>(test.activationMs) + 700);
    // Output 1 thrown shows as bit 1 set; throwing it again clears it back to 0x00.
    EXPECT_EQ(module.Outputs(), 0x02);
    EXPECT_EQ(turnout.State.Position(0), 1) << "the other outputs stay where they were";

    turnout.ThrowOutput(1);
    ASSERT_TRUE(RunUntil([&] { return turnout.State.Position(1) == 1; }, 5000));
    EXPECT_EQ(module.Outputs(), 0x00);
    // The status request is removed before the next case selects another module.
    turnout.RemoveStatusRequest();
  }
}

TEST_F(DeviceControlTest, ASwitchedPowerSupplyReportsItsReadingsOnlyWhileOn) {
  ProductDescription spec = Device(SimulatedPowerSupply::kKind, kSupply, "EBX-75");
  spec.readings = {{"percent", 35}, {"level", 150}};
  SimulatedPowerSupply& product = world_.AddProduct<SimulatedPowerSupply>(spec);
  Controller& c = First();
  PowerSupplyControl& supply = c.Devices.PowerSupply;
  ASSERT_NE(TakePowerSupply(c, spec, "") & kPowerControlGranted, 0);
  // A fresh grant already marks the output as changed.
  EXPECT_EQ(supply.State.OutputChanged, 1);
  supply.RegisterStatusRequest();

  supply.SwitchOutput(true);
  ASSERT_TRUE(RunUntil([&] { return supply.State.LevelReading == 150; }));
  EXPECT_TRUE(product.OutputOn());
  EXPECT_EQ(supply.State.PercentReading, 35);

  supply.SwitchOutput(false);
  // Switched off, the supply reports both readings as 0. It still counts as responding, so the
  // zeros are readings and not silence.
  ASSERT_TRUE(RunUntil([&] { return supply.State.LevelReading == 0; }));
  EXPECT_FALSE(product.OutputOn());
  EXPECT_EQ(supply.State.PercentReading, 0);
  EXPECT_EQ(supply.State.Responding, 1);
}

struct FaultCase {
  std::uint8_t kind;
  std::int64_t fault;
  // A kept value can differ from the product's fault: 0x1002 is kept as 0x0002 and reads "Output
  // Short".
  std::uint16_t stored;  // as the controller keeps it
  const char* text;
};

TEST_F(DeviceControlTest, AFaultOfEachKindReachesItsRecordAndItsText) {
  constexpr std::array<FaultCase, 6> kCases{{
      {SimulatedAccessory::kKind, 0x0006, 0x0006, "Output Short+"},
      // The light-file fault never comes with the PING.
      {SimulatedAccessory::kKind, 0x1002, 0x0002, "Output Short"},
      {SimulatedAccessory::kKind, 0x2000, 0x2000, ""},
      {SimulatedPowerSupply::kKind, 0x05, 0x05, "Power Up No Voltage"},
      {SimulatedPowerSupply::kKind, 0x08, 0x08, "Over Current"},
      {SimulatedPowerSupply::kKind, 0x80, 0x80, ""},
  }};
  Controller& c = First();
  // Cases get addresses 0x00AB0401 and upward, one each, so every case talks to a new product.
  std::uint32_t address = 0x00AB0400;
  for (const FaultCase& test : kCases) {
    SCOPED_TRACE(test.text);
    const bool accessory = test.kind == SimulatedAccessory::kKind;
    ProductDescription spec = Device(test.kind, ++address, accessory ? "XT-1b" : "EBX-56");
    spec.faults["faultWord"] = test.fault;
    world_.AddProduct(spec);
    std::uint16_t stored = 0;
    std::string text;
    if (accessory) {
      AccessoryControl& module = c.Devices.Accessory;
      ASSERT_NE(TakeAccessory(c, spec, "") & kAccessoryControlGranted, 0);
      module.RegisterStatusRequest();
      // The wait ends on the first non-zero fault word the status replies bring in.
      ASSERT_TRUE(RunUntil([&] { return module.State.FaultWord != 0; }));
      stored = module.State.FaultWord;
      std::array<char, 32> buffer{};
      // Fault words 0x2000 for a module and 0x80 for a supply give empty text.
      AccessoryFaultText(stored, buffer);
      text = buffer.data();
      module.RemoveStatusRequest();
    } else {
      PowerSupplyControl& supply = c.Devices.PowerSupply;
      ASSERT_NE(TakePowerSupply(c, spec, "") & kPowerControlGranted, 0);
      supply.RegisterStatusRequest();
      ASSERT_TRUE(RunUntil([&] { return supply.State.FaultWord != 0; }));
      stored = supply.State.FaultWord;
      text = PowerSupplyFaultText(stored);
      supply.RemoveStatusRequest();
    }
    EXPECT_EQ(stored, test.stored);
    EXPECT_EQ(text, test.text);
  }
}

TEST_F(DeviceControlTest, AnotherControllerTakingAPowerSupplyTakesItAway) {
  const ProductDescription spec = Device(SimulatedPowerSupply::kKind, kSupply, "EBX-75");
  SimulatedPowerSupply& product = world_.AddProduct<SimulatedPowerSupply>(spec);
  Controller& first = First();
  ASSERT_NE(TakePowerSupply(first, spec, "") & kPowerControlGranted, 0);
  first.Devices.PowerSupply.RegisterStatusRequest();
  // The status polls of the first controller run for 600 ms before the second controller arrives.
  Run(600);

  test::OwnServices own(ResourceFolder());
  Controller& second = Add(own.Services(), kSecondController);
  ASSERT_NE(TakePowerSupply(second, spec, "") & kPowerControlGranted, 0);
  EXPECT_EQ(product.Controller(), kSecondController);
  ASSERT_TRUE(RunUntil([&] { return Showing(first, "Control taken away!"); }));
  // Losing control clears the current supply and stops its status polling.
  EXPECT_EQ(first.Devices.PowerSupply.CurrentPowerSupply, nullptr);
  EXPECT_EQ(first.Devices.PowerSupply.State.StatusPollActive, 0);

  // A command with the old handle is refused the same way.
  first.Devices.PowerSupply.CurrentPowerSupply = &first.Devices.PowerSupply.State;
  first.Pages.RequestedPage = kPageMain;
  Run(300);
  first.Devices.PowerSupply.SwitchOutput(true);
  ASSERT_TRUE(RunUntil([&] { return Showing(first, "Control taken away!"); }));
  EXPECT_FALSE(product.OutputOn());
}

// Only a turnout or accessory page in use hears that the module was taken.
TEST_F(DeviceControlTest, AnotherControllerTakingAModuleTellsOnlyAPageInUse) {
  const ProductDescription spec = Device(SimulatedAccessory::kKind, kLadder, "XT-1");
  SimulatedAccessory& product = world_.AddProduct<SimulatedAccessory>(spec);
  Controller& first = First();
  test::OwnServices own(ResourceFolder());
  Controller& second = Add(own.Services(), kSecondController);
  // The same module is taken twice: once with no page in use and once with the page-in-use flag.
  // Each round the first controller takes it again before the second controller takes it away.
  for (const bool pageInUse : {false, true}) {
    SCOPED_TRACE(pageInUse ? "page in use" : "no page");
    AccessoryControl& module = first.Devices.Accessory;
    ASSERT_NE(TakeAccessory(first, spec, "") & kAccessoryControlGranted, 0);
    if (pageInUse) module.State.ControlFlags |= kAccessoryPageInUse;
    ASSERT_NE(TakeAccessory(second, spec, "") & kAccessoryControlGranted, 0);
    EXPECT_EQ(product.Controller(), kSecondController);
    // The throw carries a handle the module no longer accepts, so its outputs stay 0 in both
    // rounds.
    module.ThrowOutput(0);  // with the handle the module no longer honours
    Run(1000);
    // Only the round with the page in use shows the message.
    EXPECT_EQ(Showing(first, "Control taken away!"), pageInUse);
    EXPECT_EQ(product.Outputs(), 0);
  }
}

}  // namespace
}  // namespace zk
