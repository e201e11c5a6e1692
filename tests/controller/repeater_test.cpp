// A controller reaching a locomotive beyond its own range through a product
// that repeats for it.
#include <gtest/gtest.h>

#include <functional>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kFarLocomotive = 0x00AB0001;
constexpr std::uint32_t kRepeater = 0x00AB0002;

// Builds a VD-3S locomotive description. A capabilities value of CAPABILITY_REPEATER makes the
// simulated product repeat for others, and 0 makes it a plain locomotive.
ProductDescription Locomotive(std::uint32_t address, std::uint8_t capabilities) {
  ProductDescription spec;
  spec.kind = SimulatedLocomotive::kKind;
  spec.model = "VD-3S";
  spec.address = address;
  spec.name = "Far Away";
  spec.capabilities = capabilities;
  return spec;
}

class RepeaterTest : public test::ControllerFixture {
 protected:
  // Both products are in the world before any controller is added. The dynamic_cast throws
  // std::bad_cast if the product made for the locomotive kind is not a SimulatedLocomotive.
  RepeaterTest()
      : far_(dynamic_cast<SimulatedLocomotive&>(world_.AddProduct(Locomotive(kFarLocomotive, 0)))),
        repeater_(world_.AddProduct(Locomotive(kRepeater, CAPABILITY_REPEATER))) {}

  // The 100 ms run lets start-up end before the returned controller is used.
  Controller& Start() {
    WorldController* node = world_.AddController({host_, guard_, storage_, disk_}, kController);
    EXPECT_NE(node, nullptr);
    world_.RunMs(100);
    return node->Controller;
  }
  // Steps the world until done holds and returns false once limitMs of world time pass first. done
  // is checked before each step, so a condition that is already true costs no step.
  bool RunUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const std::uint64_t end = world_.Now() + static_cast<std::uint64_t>(limitMs);
    while (!done()) {
      if (world_.Now() >= end) return false;
      world_.Step();
    }
    return true;
  }
  // As the selection page does; true once control is taken.
  bool TakeControl(Controller& c) {
    ProductRecord record;
    record.Address = kFarLocomotive;
    record.Kind = PRODUCT_LOCOMOTIVE;
    CopyText(record.Model, "VD-3S");
    // The slot comes from a hand-made record, as the selection page would build it. Picking the
    // slot starts taking control.
    LocomotiveSlot* slot = c.Control.LocomotiveSlotAdd(record);
    c.Control.PickLocomotive(*slot);
    world_.Step();
    // The knob drives a locomotive once control is taken.
    RunUntil(
        [&] { return c.KnobTarget == &slot->Speed || c.Control.SelectedLocomotive == nullptr; });
    return c.KnobTarget == &slot->Speed;
  }

  VirtualWorld world_;
  SimulatedLocomotive& far_;
  SimulatedProduct& repeater_;
};

TEST_F(RepeaterTest, ALocomotiveOutOfRangeIsReachedThroughTheRepeater) {
  // Cuts the direct link between the controller and the locomotive.
  ASSERT_TRUE(world_.Air().SetOutOfRange(kController, kFarLocomotive));
  Controller& c = Start();
  // The repeater is written into the list by hand and the route table is rebuilt from it, instead
  // of coming from a list loaded at start.
  c.Products.RepeaterList[0] = kRepeater;
  c.Radio->Engine.RfBuildRouteTable(c.Products.RepeaterList);
  ASSERT_TRUE(repeater_.Repeater());

  ASSERT_TRUE(TakeControl(c));
  LocomotiveSlot& slot = *c.Control.SelectedLocomotive;
  EXPECT_NE(slot.LastGoodRoute, 0) << "the route through the repeater is remembered";
  EXPECT_EQ(far_.Controller(), kController);

  world_.RunMs(60);  // the knob binding loads the knob from its new target
  // A knob value of 300 must reach the locomotive as speed 300 over the repeated link.
  c.KnobValue = 300;
  world_.RunMs(500);
  EXPECT_EQ(far_.Speed(), 300);
  EXPECT_EQ(slot.Responding, 1);
  EXPECT_EQ(repeater_.Stats().commands, 0u) << "forwarding is not a command of its own";
}

TEST_F(RepeaterTest, WithoutARepeaterTheLocomotiveStaysOutOfReach) {
  ASSERT_TRUE(world_.Air().SetOutOfRange(kController, kFarLocomotive));
  Controller& c = Start();
  EXPECT_FALSE(TakeControl(c));
  // With no path to it, the locomotive never records a controller.
  EXPECT_EQ(far_.Controller(), SimulatedControl::kNobody);
}

}  // namespace
}  // namespace zk
