/*
 * Tests RfEngine through RadioBench. The areas covered are queue limits and replacement,
 * round-robin between address groups, retries and routes through up to two repeaters, constant
 * updates spread over a cycle, receive sorting and overflow, owed responses with a channel switch,
 * direct mode and trace lines. Some tests feed packets by hand with RfParseReceivedPacket and then
 * call RfEnginePoll, which handles what was stored. Others run world passes so that TestProducts
 * hear transmissions and answer over the air.
 */
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "radio_fixture.h"

namespace zk::test {
namespace {

constexpr std::uint32_t kLoco = 0x00000101;
constexpr std::uint32_t kOther = 0x00000202;
constexpr std::uint32_t kThird = 0x00000303;
constexpr std::uint32_t kRepeaterA = 0x0000A0A0;
constexpr std::uint32_t kRepeaterB = 0x0000B0B0;

// Copies the payload into the packet's fixed array with no size check, so test payloads must fit
// it, and the length is cast to one byte.
RfReceivedPacket Packet(std::uint32_t source, std::uint8_t sequence,
                        std::vector<std::uint8_t> payload) {
  RfReceivedPacket packet;
  packet.source = source;
  packet.sequence = sequence;
  packet.length = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), packet.payload.begin());
  return packet;
}

// Which product (by first data byte) each packet the product heard carried.
std::vector<std::uint8_t> FirstDataBytes(const std::vector<AirPacket>& heard) {
  std::vector<std::uint8_t> bytes;
  // payload[0] is the command code, so byte 1 is the first data byte, which each SET_DATA in the
  // tests sets to a distinct value.
  for (const AirPacket& p : heard) bytes.push_back(p.payload[1]);
  return bytes;
}

// The queue holds ten commands, and the eleventh returns 0. A fresh bench is used for the 65-byte
// data so the refusal cannot come from a full queue.
TEST(RfQueue, EleventhCommandIsRefused) {
  RadioBench b;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.Queue(kLoco + i, COMMAND_PING), 1);
  EXPECT_EQ(b.Queue(kThird + 100, COMMAND_PING), 0);
  EXPECT_EQ(b.link.Engine.NumberOfActiveCommands(), 10);
  const std::vector<std::uint8_t> tooLong(65);
  RadioBench fresh;
  EXPECT_EQ(fresh.Queue(kLoco, COMMAND_SET_DATA, tooLong), 0);
}

// Three commands to kLoco form one group and kOther a second. Within a group the commands go
// oldest first, data 1, 2, 3, while transmissions alternate between the groups.
TEST(RfQueue, GroupsAlternateAndEachAddressGoesOldestFirst) {
  RadioBench b;
  TestProduct loco(b.air, kLoco);
  TestProduct other(b.air, kOther);
  loco.acknowledge = other.acknowledge = true;
  b.Queue(kLoco, COMMAND_SET_DATA, {1});
  b.Queue(kLoco, COMMAND_SET_DATA, {2});
  b.Queue(kLoco, COMMAND_SET_DATA, {3});
  b.Queue(kOther, COMMAND_SET_DATA, {9});
  EXPECT_EQ(b.link.Engine.GroupCount(), 2);
  b.RunMs(1000);
  EXPECT_EQ(FirstDataBytes(loco.heard), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(FirstDataBytes(other.heard), std::vector<std::uint8_t>{9});
  // The first two transmissions went to the two groups in turn.
  ASSERT_EQ(b.client.replies.size(), 4u);
  EXPECT_EQ(b.client.replies[0].address, kLoco);
  EXPECT_EQ(b.client.replies[1].address, kOther);
  EXPECT_EQ(b.link.Engine.NumberOfActiveCommands(), 0);
  EXPECT_EQ(b.link.Engine.GroupCount(), 0);
}

TEST(RfQueue, ReplacementByAddressCommandAndKey) {
  struct Case {
    bool matchKey;
    int secondKey;
    int slots;
  };
  // With matching required, a second command with the same key (3) replaces the first, while a
  // different key (4) takes a second slot. Without matching, key 4 still replaces, by address and
  // command alone.
  for (const Case c : {Case{true, 3, 1}, Case{true, 4, 2}, Case{false, 4, 1}}) {
    RadioBench b;
    RfEngine& e = b.link.Engine;
    e.RfQueueCommand(kLoco, COMMAND_SET_CONFIGURATION, std::vector<std::uint8_t>{7, 3, 1}, true,
                     c.matchKey, 3, kRfLocomotive, 0, 0, 0);
    // Running 120 ms spends some tries first, so an unchanged triesLeft shows that replacement
    // keeps the remaining tries instead of starting over.
    b.RunMs(120);  // a couple of transmissions
    const std::uint8_t triesBefore = e.Slot(0).triesLeft;
    const std::uint8_t sequenceBefore = e.Slot(0).sequence;
    e.RfQueueCommand(kLoco, COMMAND_SET_CONFIGURATION, std::vector<std::uint8_t>{7, 3, 2}, true,
                     c.matchKey, c.secondKey, kRfLocomotive, 0, 0, 0);
    EXPECT_EQ(e.NumberOfActiveCommands(), c.slots);
    if (c.slots == 1) {
      EXPECT_EQ(e.Slot(0).data[2], 2);
      EXPECT_NE(e.Slot(0).sequence, sequenceBefore);
      EXPECT_EQ(e.Slot(0).triesLeft, triesBefore);
    }
  }
}

// Replacement gives the slot a new sequence, so a reply carrying the old one is dropped and the
// slot stays active. The reply with the current sequence is delivered with its type from byte 0
// and its data after the command byte.
TEST(RfQueue, ReplyToAReplacedSequenceIsIgnored) {
  RadioBench b;
  RfEngine& e = b.link.Engine;
  e.RfQueueCommand(kLoco, COMMAND_SET_DATA, std::vector<std::uint8_t>{1}, true, false, 0,
                   kRfLocomotive, 0, 0, 0);
  const std::uint8_t old = e.Slot(0).sequence;
  e.RfQueueCommand(kLoco, COMMAND_SET_DATA, std::vector<std::uint8_t>{2}, true, false, 0,
                   kRfLocomotive, 0, 0, 0);
  e.RfParseReceivedPacket(Packet(kLoco, old, {1, COMMAND_SET_DATA}));
  e.RfEnginePoll();
  EXPECT_TRUE(b.client.replies.empty());
  EXPECT_EQ(e.NumberOfActiveCommands(), 1);
  e.RfParseReceivedPacket(Packet(kLoco, e.Slot(0).sequence, {1, COMMAND_SET_DATA, 5}));
  e.RfEnginePoll();
  ASSERT_EQ(b.client.replies.size(), 1u);
  EXPECT_EQ(b.client.replies[0].replyType, 1);
  EXPECT_EQ(b.client.replies[0].replyLength, 1);
  EXPECT_EQ(b.client.replies[0].replyData[0], 5);
  EXPECT_EQ(e.NumberOfActiveCommands(), 0);
}

// The silent product never acknowledges, so every try is heard. 33 tries inside 1600–1800 ms
// average about 50 ms apart. The 5000 ms bound stops the loop if the report never comes.
TEST(RfRetries, AbsentProductGets33TransmissionsThenIsNotResponding) {
  RadioBench b;
  TestProduct silent(b.air, kLoco);
  b.client.lastGoodRoute[0] = 0;
  b.Queue(kLoco, COMMAND_PING);
  const std::uint64_t start = b.clock.Milliseconds();
  while (b.client.notResponding.empty() && b.clock.Milliseconds() < start + 5000) b.Pass();
  const std::uint64_t took = b.clock.Milliseconds() - start;
  EXPECT_EQ(silent.heard.size(), 33u);
  ASSERT_EQ(b.client.notResponding.size(), 1u);
  EXPECT_EQ(b.client.notResponding[0].kind, kRfLocomotive);
  EXPECT_EQ(b.client.notResponding[0].address, kLoco);
  EXPECT_GE(took, 1600u);
  EXPECT_LE(took, 1800u);
  EXPECT_EQ(b.link.Engine.NumberOfActiveCommands(), 0);
  EXPECT_EQ(b.link.Engine.GroupCount(), 0);
}

// Route 0 is direct. Then each nonzero repeater alone follows in slot order, and then each ordered
// pair of distinct repeaters. With n repeaters that is 1 + n + n(n - 1) routes, for example 17 for
// four.
TEST(RfRoutes, TableFromTheSelectedRepeaters) {
  struct Case {
    std::array<std::uint32_t, 4> repeaters;
    std::vector<RfRoute> routes;
  };
  const std::uint32_t C = 0xC0C0, D = 0xD0D0;
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, {{0, 0}}},
      {{0, kRepeaterA, 0, 0}, {{0, 0}, {kRepeaterA, 0}}},
      {{kRepeaterA, kRepeaterB, 0, 0},
       {{0, 0},
        {kRepeaterA, 0},
        {kRepeaterB, 0},
        {kRepeaterA, kRepeaterB},
        {kRepeaterB, kRepeaterA}}},
      {{kRepeaterA, kRepeaterB, C, D},
       {{0, 0},
        {kRepeaterA, 0},
        {kRepeaterB, 0},
        {C, 0},
        {D, 0},
        {kRepeaterA, kRepeaterB},
        {kRepeaterA, C},
        {kRepeaterA, D},
        {kRepeaterB, kRepeaterA},
        {kRepeaterB, C},
        {kRepeaterB, D},
        {C, kRepeaterA},
        {C, kRepeaterB},
        {C, D},
        {D, kRepeaterA},
        {D, kRepeaterB},
        {D, C}}},
  };
  for (const Case& c : cases) {
    RadioBench b;
    b.link.Engine.RfBuildRouteTable(c.repeaters);
    const RfRouteTable& table = b.link.Engine.Routes();
    ASSERT_EQ(table.count, c.routes.size());
    for (std::size_t i = 0; i < c.routes.size(); ++i) {
      EXPECT_EQ(table.routes[i].firstHop, c.routes[i].firstHop) << i;
      EXPECT_EQ(table.routes[i].secondHop, c.routes[i].secondHop) << i;
    }
  }
}

// The route of each transmission, read back from where the packet went.
std::vector<int> RoutesTaken(const RadioBench& b, const std::vector<AirPacket>& heardAll) {
  // A packet that is not a forward counts as route 0. For a forward, the first hop is the packet's
  // destination, and the second hop is read at offset 2 when the hop byte is 1. The search starts
  // at 1 because route 0 is never forwarded.
  std::vector<int> routes;
  const RfRouteTable& table = b.link.Engine.Routes();
  for (const AirPacket& p : heardAll) {
    if (p.payload[0] != COMMAND_REPEATER_FORWARD_DATA) {
      routes.push_back(0);
      continue;
    }
    const std::uint32_t second = p.payload[1] == 1 ? GetU32(p.payload, 2) : 0;
    for (int r = 1; r < table.count; ++r) {
      if (table.routes[r].firstHop == p.destination && table.routes[r].secondHop == second) {
        routes.push_back(r);
      }
    }
  }
  return routes;
}

// Retries alternate between the remembered route and the next route of a rotation, and the
// rotation skips the remembered route and any route through the target. Targeting kRepeaterA
// leaves only routes 0 and 2. A remembered 9 lies beyond the five routes, so it is treated as 0.
TEST(RfRoutes, RetriesAlternatePreferredAndRotationSkippingTheTarget) {
  struct Case {
    std::uint32_t target;
    std::uint8_t remembered;
    std::vector<int> routes;
  };
  // Routes: 0 direct, 1 A, 2 B, 3 A->B, 4 B->A.
  const std::vector<Case> cases = {
      {kLoco, 0, {0, 1, 0, 2, 0, 3, 0, 4, 0, 1}},
      {kLoco, 2, {2, 0, 2, 1, 2, 3, 2, 4, 2, 0}},
      {kRepeaterA, 0, {0, 2, 0, 2, 0, 2}},  // every other route passes A itself
      // A route from a larger table counts as direct, so the walk skips 0.
      {kLoco, 9, {0, 1, 0, 2, 0, 3, 0, 4, 0, 1}},
  };
  for (const Case& c : cases) {
    RadioBench b;
    std::array<std::uint32_t, 4> repeaters{kRepeaterA, kRepeaterB, 0, 0};
    b.link.Engine.RfBuildRouteTable(repeaters);
    // Everything the controller sends, wherever it goes.
    std::vector<AirPacket> sent;
    b.Queue(c.target, COMMAND_PING, {}, kRfLocomotive, c.remembered);
    // No product is on the air, so nothing answers. Each change in the DI-1 transmit count is one
    // retry, recorded from its last transmitted packet.
    while (sent.size() < c.routes.size()) {
      const std::uint64_t before = b.di1.transmitted;
      b.Pass();
      if (b.di1.transmitted != before) sent.push_back(b.di1.lastTransmitted);
    }
    EXPECT_EQ(RoutesTaken(b, sent), c.routes) << "remembered " << int{c.remembered};
  }
}

// Only A hears these, since both routes start at A. A forward is the marker, the hop byte (0 for
// one repeater, 1 for two), the second hop's address for two hops, then the target address
// little-endian, and then the original command.
TEST(RfRoutes, ForwardedPacketsWrapTheCommand) {
  RadioBench b;
  std::array<std::uint32_t, 4> repeaters{kRepeaterA, kRepeaterB, 0, 0};
  b.link.Engine.RfBuildRouteTable(repeaters);
  TestProduct a(b.air, kRepeaterA);
  b.Queue(kLoco, COMMAND_SET_DATA, {4, 5}, kRfLocomotive, 1);  // via A
  b.Queue(kOther, COMMAND_SET_DATA, {6}, kRfLocomotive, 3);    // via A then B
  b.RunMs(200);
  ASSERT_GE(a.heard.size(), 2u);
  const AirPacket& one = a.heard[0];
  EXPECT_EQ(std::vector<std::uint8_t>(one.payload.begin(), one.payload.begin() + one.length),
            (std::vector<std::uint8_t>{16, 0, 0x01, 0x01, 0, 0, COMMAND_SET_DATA, 4, 5}));
  const AirPacket& two = a.heard[1];
  EXPECT_EQ(
      std::vector<std::uint8_t>(two.payload.begin(), two.payload.begin() + two.length),
      (std::vector<std::uint8_t>{16, 1, 0xB0, 0xB0, 0, 0, 0x02, 0x02, 0, 0, COMMAND_SET_DATA, 6}));
}

// sendOnce queues a ping for product index 5 on route 1, waits until it is transmitted, and
// returns its sequence. rotation[5] is seeded to show the reset to 0 below.
TEST(RfRoutes, RoutedReplyComesFromTheFirstHopAndBecomesTheLastGoodRoute) {
  RadioBench b;
  std::array<std::uint32_t, 4> repeaters{kRepeaterA, 0, 0, 0};
  b.link.Engine.RfBuildRouteTable(repeaters);
  TestProduct a(b.air, kRepeaterA);
  TestProduct loco(b.air, kLoco);
  const auto sendOnce = [&] {
    b.link.Engine.RfQueueCommand(kLoco, COMMAND_PING, {}, false, false, 0, kRfLocomotive, 5, 0, 1);
    const std::uint64_t before = b.di1.transmitted;
    while (b.di1.transmitted == before) b.Pass();
    return b.link.Engine.Slot(0).sequence;
  };
  b.client.rotation[5] = 1;
  // The repeater hands back the product's answer under its own address.
  a.Send(kControllerIdentity, sendOnce(), {1, COMMAND_PING});
  b.RunMs(20);
  ASSERT_EQ(b.client.replies.size(), 1u);
  EXPECT_EQ(b.client.lastGoodRoute[5], 1);
  EXPECT_EQ(b.client.rotation[5], 0);
  // A direct answer from the product to a routed transmission does not match.
  loco.Send(kControllerIdentity, sendOnce(), {1, COMMAND_PING});
  b.RunMs(20);
  EXPECT_EQ(b.client.replies.size(), 1u);
}

// After the rebuild only route 0 exists, so the remembered route 3 sends the ping direct rather
// than wrapped in a forward.
TEST(RfRoutes, RememberedRouteBeyondARebuiltTableGoesDirect) {
  RadioBench b;
  std::array<std::uint32_t, 4> repeaters{kRepeaterA, kRepeaterB, 0, 0};
  b.link.Engine.RfBuildRouteTable(repeaters);
  b.link.Engine.RfBuildRouteTable(std::array<std::uint32_t, 4>{});
  TestProduct loco(b.air, kLoco);
  b.Queue(kLoco, COMMAND_PING, {}, kRfLocomotive, 3);  // last good route was A->B
  b.RunMs(200);
  ASSERT_FALSE(loco.heard.empty());
  EXPECT_EQ(loco.heard[0].payload[0], COMMAND_PING);
}

// The third group's reply releases it while the round-robin pointer rests on it. Afterwards the
// engine must raise no fatal error and must go on sending to kLoco.
TEST(RfRoundRobin, ReleasingTheLastGroupKeepsTheEngineRunning) {
  RadioBench b;
  TestProduct loco(b.air, kLoco);
  b.Queue(kLoco, COMMAND_PING);
  b.Queue(kOther, COMMAND_PING);
  b.Queue(kThird, COMMAND_PING);
  // Serve groups 0, 1, 2: the pointer rests on the last group.
  while (b.di1.transmitted < 3) b.Pass();
  RfEngine& e = b.link.Engine;
  e.RfParseReceivedPacket(Packet(kThird, e.Slot(2).sequence, {1, COMMAND_PING}));
  e.RfEnginePoll();
  EXPECT_EQ(e.GroupCount(), 2);
  b.Queue(kLoco, COMMAND_SET_DATA, {1});
  const std::size_t heardBefore = loco.heard.size();
  b.RunMs(300);
  EXPECT_EQ(e.TakeFatalError(), nullptr);
  EXPECT_GT(loco.heard.size(), heardBefore);
}

// With nothing queued, the call returns -1 and records a fatal error text. TakeFatalError hands
// the text over once and then returns null.
TEST(RfRoundRobin, NothingToSendIsFatal) {
  RadioBench b;
  EXPECT_EQ(b.link.Engine.RfCommunicationsGetIndexOfNextTransmission(), -1);
  EXPECT_STREQ(b.link.Engine.TakeFatalError(),
               "RfCommunicationsGetIndexOfNextTransmission() value not found");
  EXPECT_EQ(b.link.Engine.TakeFatalError(), nullptr);
}

// Entry k is due at period × (2k + 1) / (2 × count), truncated. For four entries in 500 ms that
// gives 62.5 -> 62, then 187, 312, 437. Twenty entries use a 1000 ms period, giving 25, 75, up to
// 975.
TEST(RfConstantUpdates, DueOffsetsAndPeriod) {
  struct Case {
    int count;
    std::uint32_t period;
    std::vector<int> offsets;  // the first few
  };
  const std::vector<Case> cases = {
      {1, 500, {250}},
      {4, 500, {62, 187, 312, 437}},
      {20, 1000, {25, 75, 125, 175}},
  };
  for (const Case& c : cases) {
    RadioBench b;
    for (int i = 0; i < c.count; ++i) {
      b.link.Engine.RfAddConstantUpdate(kLoco + i, COMMAND_PING, {}, 0, 0, kRfLocomotive, 0);
    }
    EXPECT_EQ(b.link.Engine.ConstantCyclePeriod(), c.period);
    for (std::size_t k = 0; k < c.offsets.size(); ++k) {
      EXPECT_EQ(b.link.Engine.ConstantUpdate(static_cast<int>(k)).dueOffset, c.offsets[k]);
    }
    if (c.count == 20) {
      EXPECT_EQ(b.link.Engine.ConstantUpdate(19).dueOffset, 975);
    }
  }
}

TEST(RfConstantUpdates, OneEntryIsQueuedOnceEveryCycleAt250Ms) {
  RadioBench b;
  TestProduct loco(b.air, kLoco);
  loco.acknowledge = true;
  b.link.Engine.RfAddConstantUpdate(kLoco, COMMAND_PING, {}, 0, 0, kRfLocomotive, 0);
  std::vector<std::uint64_t> queuedAt;
  while (b.clock.Milliseconds() < 2000) {
    // The count going from 0 to 1 marks the pass that queued the entry. This works because the
    // acknowledgement empties the slot before the next cycle.
    const int before = b.link.Engine.NumberOfActiveCommands();
    b.Pass();
    if (before == 0 && b.link.Engine.NumberOfActiveCommands() == 1) {
      queuedAt.push_back(b.clock.Milliseconds());
    }
  }
  // From 0 to 2000 ms the entry is due at 250, 750, 1250 and 1750. The tolerance grows by 3 ms
  // each cycle because each cycle can overrun by up to a pass.
  ASSERT_EQ(queuedAt.size(), 4u);
  // A cycle restarts on the pass that finds it over, so it runs up to one
  // pass (2.5 ms) long.
  for (std::size_t i = 0; i < queuedAt.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(queuedAt[i]), 250.0 + 500.0 * i, 3.0 * (i + 1));
  }
  // Each went out once and was answered.
  EXPECT_EQ(loco.heard.size(), 4u);
}

TEST(RfConstantUpdates, RemovingTheOnlyEntryLeavesAnEmptyTable) {
  RadioBench b;
  const std::vector<std::uint8_t> data{1, 2};
  b.link.Engine.RfAddConstantUpdate(kLoco, COMMAND_PING, data, 0, 0, kRfLocomotive, 0);
  // Removal needs the data to match as well, so {1, 3} leaves the {1, 2} entry in place.
  b.link.Engine.RfRemoveConstantUpdate(kLoco, COMMAND_PING, std::vector<std::uint8_t>{1, 3});
  EXPECT_EQ(b.link.Engine.ConstantUpdateCount(), 1);
  b.link.Engine.RfRemoveConstantUpdate(kLoco, COMMAND_PING, data);
  EXPECT_EQ(b.link.Engine.ConstantUpdateCount(), 0);
  // An empty table goes back to the 500 ms period and queues nothing.
  EXPECT_EQ(b.link.Engine.ConstantCyclePeriod(), 500u);
  b.RunMs(1000);
  EXPECT_EQ(b.link.Engine.NumberOfActiveCommands(), 0);
}

TEST(RfReceive, RepliesAndCommandsAreSortedByPayloadByteZero) {
  RadioBench b;
  RfEngine& e = b.link.Engine;
  // Byte 0 here is a command code, so the packet is an incoming command, and its length counts
  // only the data after the code. The one-byte packet is too short and is dropped.
  e.RfParseReceivedPacket(Packet(kOther, 7, {COMMAND_GET_PRODUCT_INFORMATION, 2}));
  e.RfParseReceivedPacket(Packet(kOther, 8, {1}));  // too short for [marker][command]
  e.RfEnginePoll();
  ASSERT_EQ(b.client.incoming.size(), 1u);
  EXPECT_EQ(b.client.incoming[0].address, kOther);
  EXPECT_EQ(b.client.incoming[0].command, COMMAND_GET_PRODUCT_INFORMATION);
  EXPECT_EQ(b.client.incoming[0].sequence, 7);
  EXPECT_EQ(b.client.incoming[0].length, 1);
  EXPECT_EQ(b.client.incoming[0].data[0], 2);
}

TEST(RfReceive, OverflowDropsTheBacklog) {
  RadioBench b;
  RfEngine& e = b.link.Engine;
  // Eleven packets are stored before any poll. The overflow discards the backlog, so only sequence
  // 10 reaches the client.
  for (std::uint8_t i = 0; i < 11; ++i) e.RfParseReceivedPacket(Packet(kOther, i, {30}));
  e.RfEnginePoll();
  ASSERT_EQ(b.client.incoming.size(), 1u);
  EXPECT_EQ(b.client.incoming[0].sequence, 10);
}

TEST(RfResponse, OwedResponseThenChannelSwitchAndRestore) {
  RadioBench b;
  TestProduct other(b.air, kOther);
  RfEngine& e = b.link.Engine;
  // The owed response goes out with sequence 42 as the marker 1 and the command, with no data.
  // Only after it is sent does the DI-1 move to channel 13.
  e.SetPendingResponse(kOther, 42, 1, COMMAND_SET_RF_CHANNEL, {});
  e.ArmChannelSwitch(kOther, 13);
  e.ScheduleChannelRestore(500);
  b.RunMs(20);
  ASSERT_EQ(other.heard.size(), 1u);
  EXPECT_EQ(other.heard[0].sequence, 42);
  EXPECT_EQ(other.heard[0].length, 2);
  EXPECT_EQ(other.heard[0].payload[0], 1);
  EXPECT_EQ(other.heard[0].payload[1], COMMAND_SET_RF_CHANNEL);
  EXPECT_EQ(b.di1.Channel(), 13);
  // At 420 ms the 500 ms restore has not fired, and by 620 ms the channel is back at
  // ControllerChannel.
  b.RunMs(400);
  EXPECT_EQ(b.di1.Channel(), 13);
  b.RunMs(200);
  EXPECT_EQ(b.di1.Channel(), ControllerChannel);
}

TEST(RfDirect, BroadcastIsSentOnceAndAnyReplyWithItsSequenceIsDelivered) {
  RadioBench b;
  TestProduct one(b.air, kLoco);
  TestProduct two(b.air, kOther);
  RfEngine& e = b.link.Engine;
  // Direct mode is entered only with no active command, returning 1. The broadcast goes out once,
  // with no retries in 1000 ms.
  ASSERT_EQ(e.RfEnterDirectMode(), 1);
  const std::vector<std::uint8_t> search{COMMAND_SEARCH_FOR_NEW_PRODUCT, 0};
  const std::uint8_t sequence = e.RfQueueDirectCommand(kRfBroadcastAddress, search);
  b.RunMs(1000);
  EXPECT_EQ(one.heard.size(), 1u);
  EXPECT_EQ(two.heard.size(), 1u);
  // A reply from any product with the sequence is taken. The ack comes from byte 0, the length is
  // 5 for this six-byte payload, and data[0] is the byte after the command.
  two.Send(kControllerIdentity, sequence, {1, COMMAND_SEARCH_FOR_NEW_PRODUCT, 2, 2, 0, 0});
  b.RunMs(20);
  EXPECT_EQ(e.transferReply.arrived, 1);
  EXPECT_EQ(e.transferReply.ack, 1);
  EXPECT_EQ(e.transferReply.length, 5);
  EXPECT_EQ(e.transferReply.data[0], 2);
}

TEST(RfDirect, UnicastRetriesEvery150MsAndIgnoresShortPackets) {
  RadioBench b;
  TestProduct loco(b.air, kLoco);
  RfEngine& e = b.link.Engine;
  b.Queue(kOther, COMMAND_PING);
  // A queued command makes the call return 0, so a second bench is used for the unicast.
  EXPECT_EQ(e.RfEnterDirectMode(), 0);  // a command is still active
  RadioBench c;
  TestProduct target(c.air, kLoco);
  RfEngine& d = c.link.Engine;
  ASSERT_EQ(d.RfEnterDirectMode(), 1);
  const std::vector<std::uint8_t> read{COMMAND_FILE_IO_GET_CAPACITY};
  const std::uint8_t sequence = d.RfQueueDirectCommand(kLoco, read);
  // The request is sent at 0, 150, 300 and 450 ms, four times within 470 ms.
  c.RunMs(470);
  EXPECT_EQ(target.heard.size(), 4u);  // at once, then every 150 ms
  // A one-byte reply has no command byte and is ignored. The reply that follows is taken with ack
  // 0.
  target.Send(kControllerIdentity, sequence, {1});
  c.RunMs(20);
  EXPECT_EQ(d.transferReply.arrived, 0);
  target.Send(kControllerIdentity, sequence, {0, COMMAND_FILE_IO_GET_CAPACITY, 7});
  c.RunMs(20);
  EXPECT_EQ(d.transferReply.arrived, 1);
  EXPECT_EQ(d.transferReply.ack, 0);
  EXPECT_EQ(d.transferReply.length, 2);
  const std::size_t heard = target.heard.size();
  c.RunMs(500);
  EXPECT_EQ(target.heard.size(), heard);  // answered: no more retries
}

TEST(RfTrace, LinesOnlyWithASink) {
  RadioBench b;
  TraceLog trace;
  // With a sink set, each transmission and each acknowledgement produces a line. The address is
  // written as eight hex digits and the command and sequence in decimal.
  b.link.SetTrace(&trace);
  TestProduct loco(b.air, kLoco);
  loco.acknowledge = true;
  b.Queue(kLoco, COMMAND_SAVE_CONFIGURATION, {1, 0});
  b.RunMs(100);
  ASSERT_GE(trace.lines.size(), 2u);
  EXPECT_EQ(trace.lines[0],
            "RF Transmit Address = 00000101, Command = 36, Seq# = 1, Data=1,0,0,0 ");
  EXPECT_EQ(trace.lines[1], "ACK Address = 00000101, Cmd = 36, Seq# = 1\n");
}

}  // namespace
}  // namespace zk::test
