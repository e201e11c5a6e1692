#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "radio_fixture.h"

namespace zk::test {
namespace {

// A product's end of the link: its own DI-1 on the air, read through the same
// report interface, acknowledging every command it receives.
class Acknowledger final : public RfPacketSink {
 public:
  Acknowledger(VirtualAir& air, std::uint32_t address) : di1_(address, &air) {
    usb_.SetPacketSink(this);
    usb_.UsbOpenInterface();
  }
  void RfParseReceivedPacket(const RfReceivedPacket& packet) override {
    if (packet.length == 0 || owed_) return;
    owed_ = true;
    to_ = packet.source;
    sequence_ = packet.sequence;
    command_ = packet.payload[0];
  }
  void Pass(std::uint64_t nowMs) {
    usb_.UsbReadData(nowMs);
    if (!owed_) return;
    owed_ = false;
    const std::array<std::uint8_t, 2> ack{COMMAND_ACKNOWLEDGE_OK, command_};
    usb_.UsbWriteData(to_, sequence_, ack);
  }

 private:
  FakeHost host_;
  RadioClient client_;
  VirtualDi1 di1_;
  UsbRadioInterface usb_{di1_, host_, client_};
  bool owed_ = false;
  std::uint32_t to_ = 0;
  std::uint8_t sequence_ = 0;
  std::uint8_t command_ = 0;
};

struct Outcome {
  int acknowledged = 0;
  int notResponding = 0;
  int acknowledgedTwice = 0;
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
  std::vector<std::unique_ptr<Acknowledger>> products;
  for (std::uint32_t address : kProducts) {
    products.push_back(std::make_unique<Acknowledger>(bench.air, address));
  }

  std::vector<int> acks(static_cast<std::size_t>(total), 0);
  int queued = 0;
  Outcome outcome;
  const std::uint64_t limit = 3'600'000;  // an hour of controller time
  while (bench.clock.Milliseconds() < limit) {
    if (queued < total) {
      std::array<std::uint8_t, 2> id{};
      PutU16(id, 0, static_cast<std::uint16_t>(queued));
      if (bench.link.engine.RfQueueCommand(kProducts[queued % kProducts.size()], COMMAND_SET_DATA,
                                           id, false, false, 0, kRfLocomotive, 0, 0, 0) == 1) {
        ++queued;
      }
    }
    bench.Pass();
    for (auto& product : products) product->Pass(bench.clock.Milliseconds());
    for (const RfCommandSlot& slot : bench.client.replies) {
      ++acks[GetU16(slot.data, 0)];
    }
    bench.client.replies.clear();
    if (queued == total && bench.link.engine.NumberOfActiveCommands() == 0) {
      outcome.finished = true;
      break;
    }
  }
  for (int count : acks) {
    if (count >= 1) ++outcome.acknowledged;
    if (count > 1) ++outcome.acknowledgedTwice;
  }
  outcome.notResponding = static_cast<int>(bench.client.notResponding.size());
  outcome.transmissions = bench.di1.transmitted;
  outcome.controllerMs = bench.clock.Milliseconds();
  outcome.activeAtEnd = bench.link.engine.NumberOfActiveCommands();
  outcome.groupsAtEnd = bench.link.engine.GroupCount();
  return outcome;
}

TEST(LossyLink, EveryCommandEndsExactlyOnceAt20PercentLoss) {
  // Duplicates and reordering too: a duplicated command gets two ACKs.
  const Outcome o = RunLink({20, 5, 10}, 1000, 20);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.acknowledged + o.notResponding, 1000);
  EXPECT_EQ(o.acknowledgedTwice, 0);
  EXPECT_EQ(o.activeAtEnd, 0);
  EXPECT_EQ(o.groupsAtEnd, 0);
}

TEST(LossyLink, DeliveryAndTransmissionsPerCommand) {
  for (const unsigned loss : {0u, 10u, 20u, 40u}) {
    const Outcome o = RunLink({loss, 0, 0}, 1000, 100 + loss);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.acknowledged + o.notResponding, 1000);
    EXPECT_EQ(o.acknowledgedTwice, 0);
    const double ratio = o.acknowledged / 1000.0;
    const double perCommand = static_cast<double>(o.transmissions) / 1000.0;
    std::printf("loss %2u%%: delivered %.3f, %.2f transmissions per command, %.1f s\n", loss, ratio,
                perCommand, o.controllerMs / 1000.0);
    RecordProperty("loss" + std::to_string(loss) + "_delivery", std::to_string(ratio));
    RecordProperty("loss" + std::to_string(loss) + "_transmissions", std::to_string(perCommand));
    // A command and its ACK both get through with (1 - loss)^2.
    const double pass = (1.0 - loss / 100.0) * (1.0 - loss / 100.0);
    EXPECT_NEAR(perCommand, 1.0 / pass, 0.25 / pass);
    if (loss == 0) {
      EXPECT_EQ(o.acknowledged, 1000);
      EXPECT_EQ(o.transmissions, 1000u);
    }
  }
}

}  // namespace
}  // namespace zk::test
