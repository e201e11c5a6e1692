/*
 * Tests VirtualAir delivery with Listener radios that attach, send one-byte packets and record
 * what they hear, optionally echoing to the sender. Packets arrive only when Advance runs, at
 * radios on the sender's channel whose address matches or at all of them for a broadcast, never at
 * the sender, and not across pairs marked out of range; seeded loss, duplication and delay are
 * checked for repeatability and rate.
 */
#include "virtual/virtual_air.h"

#include <gtest/gtest.h>

#include <vector>

namespace zk::test {
namespace {

class Listener final : public AirRadio {
 public:
  // Channel 11 by default; farAway shares address 2 but listens on channel 13.
  Listener(VirtualAir& air, std::uint32_t address, std::uint8_t channel = 11)
      : air_(air), address_(address), channel_(channel) {
    air_.Attach(*this);
  }
  ~Listener() override { air_.Detach(*this); }
  std::uint32_t AirAddress() const override { return address_; }
  std::uint8_t AirChannel() const override { return channel_; }
  void AirReceive(const AirPacket& packet) override {
    heard.push_back(packet);
    // Echoing from inside AirReceive shows when such answers arrive.
    if (echo) Send(packet.source);
  }
  void Send(std::uint32_t destination, std::uint8_t sequence = 0) {
    AirPacket packet;
    packet.source = address_;
    packet.destination = destination;
    packet.sequence = sequence;
    packet.channel = channel_;
    packet.length = 1;
    air_.Transmit(*this, packet);
  }
  std::vector<AirPacket> heard;
  bool echo = false;

 private:
  VirtualAir& air_;
  std::uint32_t address_;
  std::uint8_t channel_;
};

TEST(VirtualAir, DeliversByAddressChannelAndBroadcastButNotToTheSender) {
  VirtualAir air;
  Listener a(air, 1), b(air, 2), c(air, 3), farAway(air, 2, 13);
  a.Send(2);
  EXPECT_TRUE(b.heard.empty());  // nothing arrives before time passes
  air.Advance(1);
  EXPECT_EQ(b.heard.size(), 1u);
  EXPECT_TRUE(c.heard.empty());
  EXPECT_TRUE(farAway.heard.empty());
  a.Send(0xFFFFFFFF);
  air.Advance(1);
  EXPECT_EQ(b.heard.size(), 2u);
  EXPECT_EQ(c.heard.size(), 1u);
  EXPECT_TRUE(a.heard.empty());
}

TEST(VirtualAir, RadiosOutOfRangeMissEachOtherBothWaysAndOnlyEachOther) {
  VirtualAir air;
  Listener controller(air, 1), repeater(air, 2), product(air, 3);
  // The pair is marked in one order and cleared in the other, and the mark blocks both directions.
  ASSERT_TRUE(air.SetOutOfRange(3, 1));
  for (Listener* sender : {&controller, &repeater, &product}) sender->Send(0xFFFFFFFF);
  controller.Send(3);
  air.Advance(1);
  EXPECT_EQ(controller.heard.size(), 1u);  // only the repeater
  EXPECT_EQ(repeater.heard.size(), 2u);
  EXPECT_EQ(product.heard.size(), 1u);  // only the repeater
  EXPECT_EQ(product.heard[0].source, 2u);

  // Back in range.
  ASSERT_TRUE(air.SetOutOfRange(1, 3, false));
  controller.Send(3);
  air.Advance(1);
  EXPECT_EQ(product.heard.size(), 2u);
}

TEST(VirtualAir, AnswersFromAReceiverWaitForTheNextStep) {
  VirtualAir air;
  Listener a(air, 1), b(air, 2);
  a.echo = b.echo = true;
  a.Send(2);
  air.Advance(1);
  EXPECT_EQ(b.heard.size(), 1u);
  // The echo sent during the first step waits for the second.
  EXPECT_EQ(a.heard.size(), 0u);
  air.Advance(1);
  EXPECT_EQ(a.heard.size(), 1u);
}

TEST(VirtualAir, LossIsSeededAndNearItsRate) {
  const auto run = [](std::uint64_t seed) {
    VirtualAir air(seed);
    // Against these conditions 10000 sends are expected to lose about 2000 and duplicate about
    // 800, 10 percent of the 8000 that survive.
    air.SetConditions({20, 10, 30});
    Listener a(air, 1), b(air, 2);
    for (int i = 0; i < 10000; ++i) {
      a.Send(2, static_cast<std::uint8_t>(i));
      air.Advance(1);
    }
    // A final 100 ms lets delayed packets land before counting.
    air.Advance(100);
    std::vector<std::uint8_t> order;
    for (const AirPacket& p : b.heard) order.push_back(p.sequence);
    return std::make_pair(air.Stats(), order);
  };
  const auto [stats, order] = run(7);
  const auto [again, orderAgain] = run(7);
  const auto [other, orderOther] = run(8);
  EXPECT_EQ(order, orderAgain);
  EXPECT_NE(order, orderOther);
  EXPECT_NEAR(static_cast<double>(stats.dropped), 2000.0, 200.0);
  EXPECT_NEAR(static_cast<double>(stats.duplicated), 800.0, 150.0);
  // Each drop removes a delivery and each duplicate adds one.
  EXPECT_EQ(stats.delivered, stats.sent - stats.dropped + stats.duplicated);
  // Delays of up to 30 ms reorder packets sent 1 ms apart.
  EXPECT_FALSE(std::is_sorted(order.begin(), order.begin() + 100));
}

TEST(VirtualAir, DelayHoldsAPacketUntilItsTime) {
  VirtualAir air(3);
  air.SetConditions({0, 0, 40});
  Listener a(air, 1), b(air, 2);
  for (int i = 0; i < 50; ++i) a.Send(2);
  // Packets sent together with up to 40 ms delay have not all arrived after 39 ms, and all have
  // after 40.
  air.Advance(39);
  const std::size_t early = b.heard.size();
  EXPECT_LT(early, 50u);
  air.Advance(1);
  EXPECT_EQ(b.heard.size(), 50u);
}

}  // namespace
}  // namespace zk::test
