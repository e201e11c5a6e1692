/*
 * Checks a whole controller joined to a virtual world through its radio interface. StartWithRadio
 * adds the controller to the world with a fixed identity, gives the world's DI-1 the fixture's
 * fault switches, and runs 100 ms so start-up is over. Each test then runs the world, which steps
 * air, products and controller on one clock, and reads back the controller's identity, product
 * list, route table, indicator repaints and system mode. Flipping faults_.plugged between runs
 * stands for pulling and replugging the DI-1. One test uses the fixture's own Start instead, so
 * that controller has no world and no transport.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "radio/radio_fixture.h"
#include "radio/rf_commands.h"
#include "support/di1_fault_switches.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr std::uint32_t kIdentity = 0x12345678;
constexpr std::uint32_t kLoco = 0x00AB0001;

// A whole controller in a virtual world: its HID transport is a virtual DI-1
// on the world's air, and world, air and controller step on one clock.
class RadioWiringTest : public test::ControllerFixture {
 protected:
  // Call this before anything that goes through node_ or c_. If the controller does not start, the
  // ASSERT fails the test and returns before node_ is used. The 100 ms run lets start-up finish
  // before the test looks.
  void StartWithRadio() {
    node_ = world_.AddController({host_, guard_, storage_, disk_}, kIdentity);
    ASSERT_NE(node_, nullptr);
    node_->Di1.SetFaults(&faults_);
    c_ = &node_->Controller;
    Run(100);
  }
  // Advances the world rather than the fixture's own clock, so air, products and controller move
  // together; the fixture's RunMs is used only where no world exists.
  void Run(int ms) { world_.RunMs(static_cast<std::uint64_t>(ms)); }
  VirtualDi1& Di1() { return node_->Di1; }
  // Queues a bare ping with an empty payload, addressed as a locomotive, with every other argument
  // zero or false. The engine's result is returned as it is, and the tests expect 1 for a command
  // that was queued.
  int QueuePing(std::uint32_t address) {
    return c_->Radio->Engine.RfQueueCommand(address, COMMAND_PING, {}, false, false, 0,
                                            kRfLocomotive, 0, 0, 0);
  }

  // Declared before world_, so it is destroyed after the world whose DI-1 holds a pointer to it.
  test::Di1FaultSwitches faults_;
  VirtualWorld world_;
  // Stays null until StartWithRadio gets a controller back from the world.
  WorldController* node_ = nullptr;
};

TEST_F(RadioWiringTest, StartGivesTheInterfaceIdentityAndCreatesTheProductList) {
  StartWithRadio();
  Controller& c = *c_;
  EXPECT_TRUE(c.RadioInterfacePresent());
  EXPECT_EQ(c.Hardware.address, kIdentity);
  // The identity must appear in four places: the hardware address, the first four bytes of the
  // controller's own info record, the USB layer and the DI-1's radio address.
  EXPECT_EQ(GetU32(c.OwnInfo.record, 0), kIdentity);
  EXPECT_EQ(c.Radio->Usb.ControllerAddress(), kIdentity);
  EXPECT_EQ(Di1().RadioAddress(), kIdentity);
  EXPECT_EQ(Di1().Channel(), ControllerChannel);
  EXPECT_GE(c.Fs.FsFindFile(ProductList::kFileName), 0);

  // The writer of pending changes runs on the passes of the normal mode.
  c.Products.ProductListSetPendingCapabilities(kLoco, CAPABILITY_REPEATER);
  // StartUpdate only begins the rewrite. The 500 ms of world passes must carry it to the end,
  // which ProductListBusy turning false confirms.
  ASSERT_TRUE(c.Products.ProductListStartUpdate());
  Run(500);
  EXPECT_FALSE(c.Products.ProductListBusy());
}

TEST_F(RadioWiringTest, AControllerThatDoesNotStartStaysOutOfTheWorld) {
  // While the guard is held elsewhere, AddController returns null and the world keeps no
  // controller. Releasing the guard lets the next start succeed.
  guard_.heldElsewhere = true;
  EXPECT_EQ(world_.AddController({host_, guard_, storage_, disk_}, kIdentity), nullptr);
  guard_.heldElsewhere = false;
  StartWithRadio();
  // The one controller in the world runs on the world's clock.
  Run(1000);
  EXPECT_EQ(c_->Clock.Milliseconds(), world_.Now());
  EXPECT_EQ(c_->SystemMode, kModeNormal);
}

TEST_F(RadioWiringTest, WithoutATransportTheControllerRunsWithoutRadio) {
  // The fixture's Start, not StartWithRadio: there is no world and so no HID transport, c.Radio
  // stays empty and the hardware address is 4.
  Start();
  Controller& c = *c_;
  EXPECT_FALSE(c.Radio.has_value());
  EXPECT_FALSE(c.RadioInterfacePresent());
  EXPECT_EQ(c.Hardware.address, 4u);
  EXPECT_GE(c.Fs.FsFindFile(ProductList::kFileName), 0);
  RunMs(1000);
  EXPECT_EQ(c.SystemMode, kModeNormal);
  EXPECT_EQ(host_.repaints, 0);
}

TEST_F(RadioWiringTest, RepeatersOfTheConfigurationThatAreStillListedBecomeRoutes) {
  constexpr std::uint32_t kListed = 0x00CC0001;
  constexpr std::uint32_t kRemoved = 0x00CC0002;
  StartWithRadio();
  // A product list file holds a two-byte count, here 1, followed by that many records; the one
  // record starts at offset 2.
  std::array<std::uint8_t, 2 + ProductRecord::kSize> list{};
  PutU16(list, 0, 1);
  ProductRecord repeater;
  repeater.Address = kListed;
  repeater.Kind = PRODUCT_POWER_SUPPLY;
  repeater.Capabilities = CAPABILITY_REPEATER;
  repeater.ToBytes(std::span(list).subspan<2, ProductRecord::kSize>());
  WriteStorageFile(ProductList::kFileName, ProductList::kFileName, ProductList::kFileVersion, list);
  ControllerConfiguration configuration;
  configuration.ApplyDefaults();
  // The configuration names two repeaters, kRemoved first, and only kListed is in the product list
  // written above.
  PutU32(configuration.bytes, ControllerConfiguration::kRepeatersAt, kRemoved);
  PutU32(configuration.bytes, ControllerConfiguration::kRepeatersAt + 4, kListed);
  WriteStorageFile("ZK-2 Configuration", "Configuration", "2", configuration.bytes);
  // The image is saved and the controller removed, so the next StartWithRadio starts from the
  // files written here.
  ASSERT_TRUE(c_->SaveStorageImage());
  world_.RemoveController(*c_);

  StartWithRadio();
  const ProductList& products = c_->Products;
  // kRemoved is dropped and kListed moves to the first slot, with the rest zero.
  EXPECT_EQ(products.RepeaterList, (RepeaterAddresses{kListed, 0, 0, 0}));
  const RfRouteTable& routes = c_->Radio->Engine.Routes();
  // Two routes are expected and the second goes through kListed; the first is not checked here.
  ASSERT_EQ(routes.count, 2);
  EXPECT_EQ(routes.routes[1].firstHop, kListed);
}

TEST_F(RadioWiringTest, IndicatorFollowsUnplugAndReplugWithARepaintEachTime) {
  StartWithRadio();
  Controller& c = *c_;
  ASSERT_TRUE(c.RadioInterfacePresent());
  const int repaints = host_.repaints;

  // The DI-1's plug state follows faults_.plugged. Within 20 ms the controller sees the unplug and
  // repaints exactly once.
  faults_.plugged = false;
  Run(20);
  EXPECT_FALSE(c.RadioInterfacePresent());
  EXPECT_EQ(host_.repaints, repaints + 1);

  // A DI-1 with another identity is programmed with the address products
  // already know, and the controller keeps answering with that address.
  Di1().SetIdentity(0x0BADBEEF);
  faults_.plugged = true;
  // The 600 ms lets the replug be seen and the new DI-1 be given the old address, for exactly one
  // more repaint.
  Run(600);
  EXPECT_TRUE(c.RadioInterfacePresent());
  EXPECT_EQ(host_.repaints, repaints + 2);
  EXPECT_EQ(Di1().RadioAddress(), kIdentity);
  EXPECT_EQ(c.Radio->Usb.ControllerAddress(), kIdentity);
  EXPECT_EQ(c.Hardware.address, kIdentity);
  EXPECT_EQ(GetU32(c.OwnInfo.record, 0), kIdentity);
}

TEST_F(RadioWiringTest, QueuedCommandGoesOverTheAirAndItsAcknowledgementEndsIt) {
  // The product is added before the controller starts. With acknowledge set, it answers what it
  // hears.
  test::TestProduct& loco = world_.AddProduct<test::TestProduct>(kLoco);
  loco.acknowledge = true;
  StartWithRadio();
  ASSERT_EQ(QueuePing(kLoco), 1);
  Run(100);
  // No active command after 100 ms means the acknowledgement removed the ping from the engine's
  // table.
  EXPECT_EQ(c_->Radio->Engine.NumberOfActiveCommands(), 0);
  ASSERT_EQ(loco.heard.size(), 1u);
  EXPECT_EQ(loco.heard[0].source, kIdentity);
  EXPECT_EQ(loco.heard[0].payload[0], COMMAND_PING);
}

TEST_F(RadioWiringTest, FatalEngineErrorShowsItsMessageAndHaltsTheRadio) {
  const test::TestProduct& loco = world_.AddProduct<test::TestProduct>(kLoco);
  StartWithRadio();
  Controller& c = *c_;
  // Asking for the next transmission with nothing queued breaks the table.
  EXPECT_EQ(c.Radio->Engine.RfCommunicationsGetIndexOfNextTransmission(), -1);
  // The error surfaces on later passes. The controller halts and shows the engine's message on the
  // information page, whose return page is the information page itself.
  Run(300);
  EXPECT_EQ(c.SystemMode, kModeHalted);
  EXPECT_EQ(Page(), static_cast<std::uint32_t>(kPageInformation));
  EXPECT_STREQ(c.AllPages.Information.Message(),
               "RfCommunicationsGetIndexOfNextTransmission() value not found");
  EXPECT_EQ(c.AllPages.Information.MessageReturnPage, static_cast<std::uint32_t>(kPageInformation));

  // Halted for good: nothing queued afterwards goes out.
  ASSERT_EQ(QueuePing(kLoco), 1);
  Run(300);
  EXPECT_TRUE(loco.heard.empty());
  EXPECT_EQ(c.SystemMode, kModeHalted);
}

}  // namespace
}  // namespace zk
