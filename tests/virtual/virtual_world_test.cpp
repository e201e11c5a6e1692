/*
 * Checks that the simulated world drives the air, added products and radio links from one clock,
 * stepping them once per controller main-loop pass. It also checks that a command's answer reaches
 * the client a fixed number of passes after the command was transmitted.
 */
#include "virtual/virtual_world.h"

#include <gtest/gtest.h>

#include <vector>

#include "radio/radio_fixture.h"
#include "radio/rf_commands.h"

namespace zk::test {
namespace {

constexpr std::uint32_t kProduct = 0x00AB0001;

// Keeps the times the world advanced it at.
class Clocked final : public SimulatedProduct {
 public:
  Clocked(VirtualAir& air, std::uint32_t address) : SimulatedProduct(air, address) {}
  // Records each time it is advanced to, so the test can count the steps and check the last one.
  void Advance(std::uint64_t nowMs) override { steps.push_back(nowMs); }
  std::vector<std::uint64_t> steps;
};

TEST(VirtualWorld, AirProductsAndRadioLinksShareOneClock) {
  FakeHost host;
  RecordingClient first, second;
  VirtualWorld world;
  const BareRadioLink& a = world.AddRadioLink(0x1111, host, first).Radio;
  world.RunMs(100);
  // Added later: its own clock counts from its start, in the same steps.
  const BareRadioLink& b = world.AddRadioLink(0x2222, host, second).Radio;
  const Clocked& product = world.AddProduct<Clocked>(kProduct);
  const std::uint64_t bStart = world.Now();
  world.RunMs(1000);
  // RunMs advances in whole passes, so asking for 1100 ms can overshoot by a few milliseconds.
  EXPECT_GE(world.Now(), 1100u);
  EXPECT_LE(world.Now(), 1103u);
  EXPECT_EQ(world.Air().Now(), world.Now());
  EXPECT_EQ(a.Clock.Milliseconds(), world.Now());
  EXPECT_NEAR(static_cast<double>(b.Clock.Milliseconds()),
              static_cast<double>(world.Now() - bStart), 1.0);
  // A pass lasts 391/156 ms, about 2.5 ms, so 1000 ms come to roughly 399 steps.
  ASSERT_FALSE(product.steps.empty());
  EXPECT_EQ(product.steps.back(), world.Now());
  // One step per main-loop pass: 156 passes are 391 ms.
  EXPECT_NEAR(static_cast<double>(product.steps.size()), 1000.0 * 156 / 391, 1.0);
}

TEST(VirtualWorld, AnAnswerIsReadTwoPassesAfterItsCommandWentOut) {
  FakeHost host;
  RecordingClient client;
  VirtualWorld world;
  WorldRadioLink& node = world.AddRadioLink(kControllerIdentity, host, client);
  world.AddProduct<TestProduct>(kProduct).acknowledge = true;
  node.Radio.Link.Engine.RfQueueCommand(kProduct, COMMAND_PING, {}, false, false, 0, kRfLocomotive,
                                        0, 0, 0);
  while (node.Di1.transmitted == 0) world.Step();
  int passes = 0;
  while (client.replies.empty() && passes < 10) {
    world.Step();
    ++passes;
  }
  // Counted from the pass that transmitted, the answer reaches the client on the second pass after
  // it.
  EXPECT_EQ(passes, 2);
}

}  // namespace
}  // namespace zk::test
