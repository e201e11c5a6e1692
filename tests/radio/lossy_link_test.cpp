#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "radio_fixture.h"

namespace zk::test {
namespace {

// What became of one numbered command at its product.
struct Tally {
  int heard = 0;     // receptions, retransmissions and air duplicates included
  int executed = 0;  // times the product carried it out
};

// A product that acknowledges numbered SET_DATA commands and tallies each
// number as it hears and carries it out.
class CountingProduct final : public SimulatedProduct {
 public:
  CountingProduct(VirtualAir& air, std::uint32_t address, std::vector<Tally>& tallies)
      : SimulatedProduct(air, address), tallies_(tallies) {
    Handle(COMMAND_SET_DATA, 2, [this](const ProductCommand& command, ProductReply& reply) {
      if (Tally* tally = Find(GetU16(command.data, 0))) ++tally->executed;
      reply.Ack();
    });
  }

 private:
  void Heard(const AirPacket& packet) override {
    if (packet.length < 3 || packet.payload[0] != COMMAND_SET_DATA) return;
    if (Tally* tally = Find(GetU16(packet.payload, 1))) ++tally->heard;
  }
  Tally* Find(std::uint16_t number) {
    return number < tallies_.size() ? &tallies_[number] : nullptr;
  }

  std::vector<Tally>& tallies_;
};

struct Outcome {
  int acknowledged = 0;
  int notResponding = 0;
  int acknowledgedTwice = 0;
  int delivered = 0;     // heard at least once by their product
  int executedOnce = 0;  // carried out exactly once
  int heardTwice = 0;    // heard more than once
  std::uint64_t receptions = 0;
  std::uint64_t transmissions = 0;
  std::uint64_t controllerMs = 0;
  bool finished = false;
  int activeAtEnd = 0;
  int groupsAtEnd = 0;
};

// Queues `total` commands round robin to a few answering products, as fast as
// the ten slots allow, and runs until every one has ended.
Outcome RunLink(const AirConditions& conditions, int total, std::uint64_t seed) {
  constexpr std::array<std::uint32_t, 4> kProducts{0x1001, 0x1002, 0x1003, 0x1004};
  RadioBench bench(seed);
  bench.air.SetConditions(conditions);
  std::vector<Tally> tallies(static_cast<std::size_t>(total));
  for (std::uint32_t address : kProducts) {
    bench.world.AddProduct<CountingProduct>(address, tallies);
  }

  std::vector<int> acks(static_cast<std::size_t>(total), 0);
  int queued = 0;
  Outcome outcome;
  const std::uint64_t limit = 3'600'000;  // an hour of controller time
  while (bench.clock.Milliseconds() < limit) {
    if (queued < total) {
      std::array<std::uint8_t, 2> id{};
      PutU16(id, 0, static_cast<std::uint16_t>(queued));
      if (bench.link.Engine.RfQueueCommand(kProducts[queued % kProducts.size()], COMMAND_SET_DATA,
                                           id, false, false, 0, kRfLocomotive, 0, 0, 0) == 1) {
        ++queued;
      }
    }
    bench.Pass();
    for (const RfCommandSlot& slot : bench.client.replies) {
      ++acks[GetU16(slot.data, 0)];
    }
    bench.client.replies.clear();
    if (queued == total && bench.link.Engine.NumberOfActiveCommands() == 0) {
      outcome.finished = true;
      break;
    }
  }
  for (int count : acks) {
    if (count >= 1) ++outcome.acknowledged;
    if (count > 1) ++outcome.acknowledgedTwice;
  }
  for (const Tally& tally : tallies) {
    if (tally.heard >= 1) ++outcome.delivered;
    if (tally.heard > 1) ++outcome.heardTwice;
    if (tally.executed == 1) ++outcome.executedOnce;
    outcome.receptions += static_cast<std::uint64_t>(tally.heard);
  }
  outcome.notResponding = static_cast<int>(bench.client.notResponding.size());
  outcome.transmissions = bench.di1.transmitted;
  outcome.controllerMs = bench.clock.Milliseconds();
  outcome.activeAtEnd = bench.link.Engine.NumberOfActiveCommands();
  outcome.groupsAtEnd = bench.link.Engine.GroupCount();
  return outcome;
}

TEST(LossyLink, EveryCommandEndsExactlyOnceAt20PercentLoss) {
  // Duplicates and reordering too: a duplicated command is heard twice and
  // answered twice, yet carried out and acknowledged once.
  const Outcome o = RunLink({20, 5, 10}, 1000, 20);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.acknowledged, 1000);
  EXPECT_EQ(o.notResponding, 0);
  EXPECT_EQ(o.acknowledgedTwice, 0);
  EXPECT_EQ(o.delivered, 1000);
  EXPECT_EQ(o.executedOnce, 1000);
  EXPECT_EQ(o.activeAtEnd, 0);
  EXPECT_EQ(o.groupsAtEnd, 0);
}

// Each transmission ends a command only when the command and its
// acknowledgement both get through, with probability q = (1 - p)^2 at loss
// p. Transmissions per command are then geometric with mean 1/q and variance
// (1 - q)/q^2; receptions per command at the product have mean 1/(1 - p),
// and a command is heard more than once when the first acknowledgement is
// lost, with probability p.
TEST(LossyLink, DeliveryAndTransmissionsPerCommand) {
  constexpr int kCommands = 1000;
  for (const unsigned loss : {0u, 10u, 20u, 40u}) {
    SCOPED_TRACE(loss);
    const Outcome o = RunLink({loss, 0, 0}, kCommands, 100 + loss);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.acknowledged, kCommands);
    EXPECT_EQ(o.notResponding, 0);
    EXPECT_EQ(o.acknowledgedTwice, 0);
    EXPECT_EQ(o.delivered, kCommands);
    EXPECT_EQ(o.executedOnce, kCommands);

    const double p = loss / 100.0;
    const double q = (1.0 - p) * (1.0 - p);
    const double perCommand = static_cast<double>(o.transmissions) / kCommands;
    const double heardPerCommand = static_cast<double>(o.receptions) / kCommands;
    std::printf(
        "loss %2u%%: %.3f transmissions per command (1/(1-p)^2 = %.3f), %.3f receptions per "
        "command (1/(1-p) = %.3f), %d of %d heard more than once (pN = %.0f), %.1f s\n",
        loss, perCommand, 1.0 / q, heardPerCommand, 1.0 / (1.0 - p), o.heardTwice, kCommands,
        p * kCommands, o.controllerMs / 1000.0);
    RecordProperty("loss" + std::to_string(loss) + "_transmissions", std::to_string(perCommand));
    RecordProperty("loss" + std::to_string(loss) + "_receptions", std::to_string(heardPerCommand));
    // Three standard errors of the mean of kCommands geometric draws.
    const double standardError = std::sqrt((1.0 - q) / (q * q) / kCommands);
    EXPECT_NEAR(perCommand, 1.0 / q, 3.0 * standardError);
    if (loss == 0) {
      EXPECT_EQ(o.transmissions, static_cast<std::uint64_t>(kCommands));
      EXPECT_EQ(o.receptions, static_cast<std::uint64_t>(kCommands));
    }
  }
}

}  // namespace
}  // namespace zk::test
