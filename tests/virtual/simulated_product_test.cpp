/*
 * Tests the shared product base over a virtual air: a test Peer transmits raw packets and records
 * what it hears, while Probe registers one handler per command with a minimum data length and
 * counts how many run. The base frames answers as ACK or NAK with the sender's sequence, sends a
 * cached answer for a repeated sequence from the same sender, and answers on the channel the
 * command came in. Incoming ACKs go to ReplyReceived rather than the handlers, and a product set
 * as repeater forwards command 16 along its hop list.
 */
#include "virtual/simulated_product.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/bytes.h"
#include "radio/rf_commands.h"

namespace zk::test {
namespace {

constexpr std::uint32_t kProduct = 0x00AB0001;
constexpr std::uint32_t kPeer = 0x12345678;

// The other end: sends commands and keeps what comes back.
class Peer final : public AirRadio {
 public:
  // Each Peer is attached to the air for its lifetime; two peers may share an address on different
  // channels.
  Peer(VirtualAir& air, std::uint32_t address, std::uint8_t channel = ControllerChannel)
      : air_(air), address_(address), channel_(channel) {
    air_.Attach(*this);
  }
  ~Peer() override { air_.Detach(*this); }
  std::uint32_t AirAddress() const override { return address_; }
  std::uint8_t AirChannel() const override { return channel_; }
  void AirReceive(const AirPacket& packet) override { heard.push_back(packet); }

  // Sends and lets the air carry the command there and any answer back.
  void Exchange(std::uint8_t sequence, std::vector<std::uint8_t> payload,
                std::uint32_t destination = kProduct) {
    AirPacket packet;
    packet.source = address_;
    packet.destination = destination;
    packet.sequence = sequence;
    packet.channel = channel_;
    packet.length = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), packet.payload.begin());
    air_.Transmit(*this, packet);
    // Two steps: the first delivers the command, the second carries any answer the product sent
    // while handling it.
    air_.Advance(1);
    air_.Advance(1);
  }
  // Returns the first length bytes of the last packet heard, or empty when nothing came.
  std::vector<std::uint8_t> LastPayload() const {
    if (heard.empty()) return {};
    const AirPacket& p = heard.back();
    return {p.payload.begin(), p.payload.begin() + p.length};
  }

  std::vector<AirPacket> heard;

 private:
  VirtualAir& air_;
  std::uint32_t address_;
  std::uint8_t channel_;
};

// A product with one handler of each way of answering.
class Probe final : public SimulatedProduct {
 public:
  explicit Probe(VirtualAir& air) : SimulatedProduct(air, kProduct) {
    // The second argument is the data length below which the command is dropped unanswered and
    // counted as unhandled, so GET_DATA needs one byte and TAKE_CONTROL 17.
    Handle(COMMAND_GET_DATA, 1, [this](const ProductCommand& command, ProductReply& reply) {
      ++runs;
      // Echoes the first data byte, then 0x34, 0x12.
      const std::array<std::uint8_t, 3> value{command.data[0], 0x34, 0x12};
      reply.Ack(value);
    });
    Handle(COMMAND_TAKE_CONTROL, 17, [this](const ProductCommand&, ProductReply& reply) {
      ++runs;
      reply.Nak(10);
    });
    Handle(COMMAND_UNLINK, 0, [this](const ProductCommand&, ProductReply& reply) {
      ++runs;
      const std::array<std::uint8_t, 2> link{2, 7};
      reply.Nak(11, link);
    });
    Handle(COMMAND_SEARCH_FOR_NEW_PRODUCT, 0, [this](const ProductCommand&, ProductReply&) {
      ++runs;  // heard, but not answered
    });
    Handle(COMMAND_SET_RF_CHANNEL, 1, [this](const ProductCommand& command, ProductReply& reply) {
      ++runs;
      reply.Ack();
      // The ACK is queued before the channel changes, and the peer on the old channel still hears
      // it.
      SetChannel(command.data[0]);
    });
  }

  int runs = 0;
  std::vector<AirPacket> replies;

 private:
  // Receives ACKs addressed to the product that carry a command code; handlers never see them.
  void ReplyReceived(const AirPacket& packet) override { replies.push_back(packet); }
};

TEST(SimulatedProduct, AnswersWithTheSendersSequenceInAckOrNakFraming) {
  struct Case {
    std::vector<std::uint8_t> command;
    std::vector<std::uint8_t> answer;  // empty: no answer
  };
  std::vector<std::uint8_t> takeControl(18, 0);  // code and 17 data bytes
  takeControl[0] = COMMAND_TAKE_CONTROL;
  const std::vector<std::uint8_t> takeControlShort(takeControl.begin(), takeControl.end() - 1);
  const std::vector<Case> cases = {
      {{COMMAND_GET_DATA, 5}, {COMMAND_ACKNOWLEDGE_OK, COMMAND_GET_DATA, 5, 0x34, 0x12}},
      {{COMMAND_GET_DATA}, {}},  // shorter than its handler's minimum
      {takeControl, {COMMAND_ACKNOWLEDGE_FAIL, COMMAND_TAKE_CONTROL, 10}},
      {takeControlShort, {}},
      {{COMMAND_UNLINK, 1}, {COMMAND_ACKNOWLEDGE_FAIL, COMMAND_UNLINK, 11, 2, 7}},
      {{COMMAND_SEARCH_FOR_NEW_PRODUCT}, {}},  // the handler chose silence
      {{COMMAND_PING}, {}},                    // no handler
  };
  VirtualAir air;
  Probe product(air);
  Peer peer(air, kPeer);
  std::uint8_t sequence = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command[0]));
    const std::size_t before = peer.heard.size();
    peer.Exchange(++sequence, c.command);
    if (c.answer.empty()) {
      EXPECT_EQ(peer.heard.size(), before);
      continue;
    }
    ASSERT_EQ(peer.heard.size(), before + 1);
    EXPECT_EQ(peer.LastPayload(), c.answer);
    EXPECT_EQ(peer.heard.back().sequence, sequence);
    EXPECT_EQ(peer.heard.back().source, kProduct);
  }
  // Seven commands: four handlers ran, and the two too-short commands and PING count as unhandled.
  EXPECT_EQ(product.runs, 4);
  EXPECT_EQ(product.Stats().commands, cases.size());
  EXPECT_EQ(product.Stats().unhandled, 3u);

  // Answers to the product's own commands go to it, not to the handlers.
  peer.Exchange(++sequence, {COMMAND_ACKNOWLEDGE_OK, COMMAND_GET_DATA, 1});
  // A bare ACK with no command code reaches neither ReplyReceived nor a handler.
  peer.Exchange(++sequence, {COMMAND_ACKNOWLEDGE_OK});
  ASSERT_EQ(product.replies.size(), 1u);
  EXPECT_EQ(product.replies[0].payload[1], COMMAND_GET_DATA);
  EXPECT_EQ(product.runs, 4);
}

TEST(SimulatedProduct, ARepeatedCommandGetsTheSameAnswerWithoutRunningAgain) {
  VirtualAir air;
  Probe product(air);
  Peer peer(air, kPeer), other(air, kPeer + 1);
  peer.Exchange(9, {COMMAND_GET_DATA, 5});
  // Same sender and sequence within the window: the cached answer goes out again with sequence 9
  // and the handler does not run.
  peer.Exchange(9, {COMMAND_GET_DATA, 5});
  EXPECT_EQ(product.runs, 1);
  EXPECT_EQ(product.Stats().repeats, 1u);
  ASSERT_EQ(peer.heard.size(), 2u);
  EXPECT_EQ(peer.heard[1].sequence, 9);
  EXPECT_EQ(peer.LastPayload(),
            (std::vector<std::uint8_t>{COMMAND_ACKNOWLEDGE_OK, COMMAND_GET_DATA, 5, 0x34, 0x12}));

  // Silence is remembered as well.
  peer.Exchange(10, {COMMAND_SEARCH_FOR_NEW_PRODUCT});
  peer.Exchange(10, {COMMAND_SEARCH_FOR_NEW_PRODUCT});
  EXPECT_EQ(product.runs, 2);
  EXPECT_EQ(peer.heard.size(), 2u);

  // Another sender, another sequence number or a late repeat is new.
  other.Exchange(9, {COMMAND_GET_DATA, 5});
  peer.Exchange(11, {COMMAND_GET_DATA, 5});
  EXPECT_EQ(product.runs, 4);
  // Past kRepeatWindowMs, sequence 11 runs again.
  air.Advance(SimulatedProduct::kRepeatWindowMs + 1);
  peer.Exchange(11, {COMMAND_GET_DATA, 5});
  EXPECT_EQ(product.runs, 5);
}

TEST(SimulatedProduct, AnswersOnTheChannelTheCommandCameIn) {
  VirtualAir air;
  Probe product(air);
  // Both peers share one address; only their channels differ.
  Peer home(air, kPeer), programming(air, kPeer, 13);
  home.Exchange(1, {COMMAND_SET_RF_CHANNEL, 13});
  ASSERT_EQ(home.heard.size(), 1u);
  EXPECT_EQ(home.LastPayload(),
            (std::vector<std::uint8_t>{COMMAND_ACKNOWLEDGE_OK, COMMAND_SET_RF_CHANNEL}));
  EXPECT_EQ(product.Channel(), 13);
  home.Exchange(2, {COMMAND_GET_DATA, 1});
  // After the switch to channel 13 the old channel is ignored, so runs stays at the 1 from the
  // channel change itself.
  EXPECT_EQ(product.runs, 1);
  programming.Exchange(3, {COMMAND_GET_DATA, 1});
  EXPECT_EQ(product.runs, 2);
  EXPECT_EQ(programming.heard.size(), 1u);
}

// A product that does nothing but repeat.
class Relay final : public SimulatedProduct {
 public:
  Relay(VirtualAir& air, std::uint32_t address) : SimulatedProduct(air, address) {
    SetRepeater(true);
  }
};

// The controller reaches the probe only through two repeaters in a row; the
// answer comes back from the first with the controller's own sequence number.
TEST(SimulatedProduct, ARepeaterForwardsCommand16AndRelaysTheAnswerUnchanged) {
  constexpr std::uint32_t kFirst = 0x00EE0001;
  constexpr std::uint32_t kSecond = 0x00EE0002;
  VirtualAir air;
  Peer controller(air, kPeer);
  Probe probe(air);
  Relay first(air, kFirst);
  Relay second(air, kSecond);
  // The out-of-range pairs leave one path: controller, first, second, probe.
  air.SetOutOfRange(kPeer, kProduct);
  air.SetOutOfRange(kPeer, kSecond);
  air.SetOutOfRange(kFirst, kProduct);

  // [16][two hops][second repeater][final address][command][data]
  std::vector<std::uint8_t> wrapped(12);
  wrapped[0] = COMMAND_REPEATER_FORWARD_DATA;
  wrapped[1] = 1;
  PutU32(wrapped, 2, kSecond);
  PutU32(wrapped, 6, kProduct);
  wrapped[10] = COMMAND_GET_DATA;
  wrapped[11] = 7;
  controller.Exchange(9, wrapped, kFirst);
  // Extra steps give each hop its turn of air time.
  for (int i = 0; i < 6; ++i) air.Advance(1);
  EXPECT_EQ(probe.runs, 1);
  ASSERT_EQ(controller.heard.size(), 1u);
  EXPECT_EQ(controller.heard[0].source, kFirst);
  EXPECT_EQ(controller.heard[0].sequence, 9);
  EXPECT_EQ(controller.LastPayload(),
            (std::vector<std::uint8_t>{COMMAND_ACKNOWLEDGE_OK, COMMAND_GET_DATA, 7, 0x34, 0x12}));
  // Forwarding counts as no command in a repeater's own stats.
  EXPECT_EQ(first.Stats().commands + second.Stats().commands, 0u);

  // A product that does not repeat answers nothing to command 16.
  first.SetRepeater(false);
  controller.Exchange(10, wrapped, kFirst);
  for (int i = 0; i < 6; ++i) air.Advance(1);
  EXPECT_EQ(controller.heard.size(), 1u);
  EXPECT_EQ(probe.runs, 1);
}

}  // namespace
}  // namespace zk::test
