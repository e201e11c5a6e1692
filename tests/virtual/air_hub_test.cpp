// DI-1s in other programs sharing one layout through its hub, over sockets
// of a pretend machine, on the hub's clock.
#include "virtual/air_hub.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "radio/di1_reports.h"
#include "radio/rf_commands.h"
#include "support/fake_datagrams.h"
#include "virtual/air_client.h"

namespace zk::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Report = std::array<std::uint8_t, 65>;

constexpr std::uint16_t kHubPort = 5000;
constexpr std::uint32_t kFirstDi1 = 0x00D10001;
constexpr std::uint32_t kLocomotive = 0x00AB0001;
constexpr std::uint32_t kFarLocomotive = 0x00AB0002;

// Two locomotives, the second out of the first DI-1's range, and a product
// on the address the second DI-1 would otherwise get.
constexpr const char* kLayout = R"({
  "air": {"outOfRange": [["0x00D10001", "0x00AB0002"]]},
  "products": [
    {"kind": 1, "model": "VD-3S", "address": "0x00AB0001", "name": "Near"},
    {"kind": 1, "model": "VD-3S", "address": "0x00AB0002", "name": "Far"},
    {"kind": 1, "model": "VD-2", "address": "0x00D10002", "name": "Squatter"}]})";

LayoutDescription TestLayout(std::string_view text = kLayout) {
  std::string error;
  std::optional<LayoutDescription> layout = ParseLayout(text, "test.json", error);
  EXPECT_TRUE(layout) << error;
  return layout ? *layout : LayoutDescription{};
}

Report Out(std::uint8_t type, const Bytes& bytes = {}) {
  Report r{};
  r[1] = type;
  std::copy(bytes.begin(), bytes.end(), r.begin() + 2);
  return r;
}

// A simulator's end: a client on a socket of its own, driven report by
// report as the controller's DI-1 interface drives it.
struct Node {
  Node(FakeNetwork& network, std::uint16_t port, const std::uint64_t& clock)
      : socket(network, port), client(socket, kHubPort, [&clock] { return clock; }) {
    EXPECT_TRUE(client.Open(0x04D8, 0xF321));
  }
  // Attached, its address its identity, on `channel`.
  bool Start(std::uint8_t channel = ControllerChannel) {
    if (!client.Attach(0)) return false;
    Bytes address(4);
    PutU32(address, 0, client.Identity());
    client.Write(Out(di1::kSetAddress, address), 200);
    client.Write(Out(di1::kSetChannel, {channel}), 200);
    return true;
  }
  void Send(std::uint32_t to, std::uint8_t sequence, const Bytes& payload) {
    Bytes bytes{static_cast<std::uint8_t>(payload.size()), 0, 0, 0, 0, sequence};
    PutU32(bytes, 1, to);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    client.Write(Out(di1::kTransmit, bytes), 200);
  }
  // The next packet received, as [source 4][sequence][payload]; empty when none.
  Bytes Received() {
    client.Write(Out(di1::kReadReceived, {0}), 500);
    Report in{};
    client.Read(in, 500);
    if (in[1] == 0) return {};
    return Bytes(in.begin() + 2, in.begin() + 2 + 5 + in[1]);
  }

  FakeNetwork::Socket socket;
  AirClient client;
};

class AirHubTest : public testing::Test {
 protected:
  AirHubTest() : hubSocket_(network_, kHubPort), hub_(TestLayout(), hubSocket_) {
    network_.afterSend = [this] { hub_.Receive(0); };
  }
  std::unique_ptr<Node> AddNode(std::uint16_t port) {
    return std::make_unique<Node>(network_, port, clock_);
  }
  // The hub's time and the clients' move on together.
  void Run(std::uint64_t ms) {
    clock_ += ms;
    hub_.AdvanceTo(clock_);
  }
  static Bytes From(std::uint32_t source, std::uint8_t sequence, Bytes payload) {
    Bytes bytes(4);
    PutU32(bytes, 0, source);
    bytes.push_back(sequence);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
  }

  FakeNetwork network_;
  std::uint64_t clock_ = 0;
  FakeNetwork::Socket hubSocket_;
  AirHub hub_;
};

TEST_F(AirHubTest, IdentitiesStartAtTheLayoutsDi1AndSkipAddressesInUse) {
  std::vector<std::unique_ptr<Node>> nodes;
  for (std::uint16_t i = 0; i < AirHub::kMaxClients; ++i) {
    nodes.push_back(AddNode(6000 + i));
    ASSERT_TRUE(nodes.back()->Start()) << i;
  }
  EXPECT_EQ(nodes[0]->client.Identity(), kFirstDi1);
  EXPECT_EQ(nodes[1]->client.Identity(), kFirstDi1 + 2) << "a product has kFirstDi1 + 1";
  EXPECT_EQ(nodes[2]->client.Identity(), kFirstDi1 + 3);
  EXPECT_EQ(hub_.Clients(), AirHub::kMaxClients);

  // One too many is told the layout is full; one that leaves frees its place.
  std::unique_ptr<Node> late = AddNode(7000);
  EXPECT_FALSE(late->Start());
  EXPECT_TRUE(late->client.Full());
  EXPECT_EQ(hub_.Clients(), AirHub::kMaxClients);
  nodes[1].reset();
  EXPECT_EQ(hub_.Clients(), AirHub::kMaxClients - 1);
  ASSERT_TRUE(late->Start());
  EXPECT_FALSE(late->client.Full());
  EXPECT_EQ(late->client.Identity(), kFirstDi1 + 2);
}

TEST_F(AirHubTest, PacketsCrossTheHubUnderTheAirsRules) {
  std::unique_ptr<Node> a = AddNode(6001);
  std::unique_ptr<Node> b = AddNode(6002);
  ASSERT_TRUE(a->Start());
  ASSERT_TRUE(b->Start());
  const std::uint32_t addressB = b->client.Identity();

  // A locomotive answers through the hub; the far one never hears A.
  a->Send(kLocomotive, 7, {COMMAND_PING});
  a->Send(kFarLocomotive, 8, {COMMAND_PING});
  Run(10);
  const Bytes answer = a->Received();
  ASSERT_GE(answer.size(), 7u);
  EXPECT_EQ(GetU32(answer, 0), kLocomotive);
  EXPECT_EQ(answer[4], 7);
  EXPECT_EQ(answer[6], COMMAND_PING);
  EXPECT_TRUE(a->Received().empty()) << "the far locomotive is out of A's range";
  // B hears it.
  b->Send(kFarLocomotive, 9, {COMMAND_PING});
  Run(10);
  EXPECT_EQ(GetU32(b->Received(), 0), kFarLocomotive);

  // DI-1 to DI-1, and a broadcast, which its sender does not hear.
  a->Send(addressB, 1, {COMMAND_STOP_ALL, 0});
  a->Send(kRfBroadcastAddress, 2, {COMMAND_PING});
  Run(10);
  EXPECT_EQ(b->Received(), From(kFirstDi1, 1, {COMMAND_STOP_ALL, 0}));
  EXPECT_EQ(b->Received(), From(kFirstDi1, 2, {COMMAND_PING}));
  Bytes heard;
  while (!(heard = a->Received()).empty()) EXPECT_NE(GetU32(heard, 0), kFirstDi1);

  // On another channel B hears nothing of A's.
  b->client.Write(Out(di1::kSetChannel, {12}), 200);
  a->Send(addressB, 3, {COMMAND_PING});
  Run(10);
  b->client.TakeIn();
  EXPECT_TRUE(b->Received().empty());
}

TEST_F(AirHubTest, TheLayoutsLossAppliesToTheHub) {
  FakeNetwork network;
  FakeNetwork::Socket socket(network, kHubPort);
  AirHub lossy(TestLayout(R"({"air": {"lossPercent": 100},
      "products": [{"kind": 1, "model": "VD-3S", "address": "0x00AB0001", "name": "Near"}]})"),
               socket);
  network.afterSend = [&lossy] { lossy.Receive(0); };
  std::uint64_t clock = 0;
  Node a(network, 6001, clock);
  ASSERT_TRUE(a.Start());
  for (std::uint8_t s = 1; s <= 20; ++s) a.Send(kLocomotive, s, {COMMAND_PING});
  lossy.AdvanceTo(100);
  a.client.TakeIn();
  EXPECT_TRUE(a.Received().empty());
}

// Anything but a whole datagram from this machine is counted and dropped; the
// hub goes on serving the clients it has.
TEST_F(AirHubTest, BadDatagramsAreDroppedAndTheHubGoesOn) {
  std::unique_ptr<Node> a = AddNode(6001);
  ASSERT_TRUE(a->Start());
  const Bytes attach{'Z', 'A', 1, 1, 0, 0, 0, 0, 11};
  Bytes tooLong{'Z', 'A', 1, 3, 11, 1, 0, 0xD1, 0, 1, 0, 0xAB, 0, 1, 129};
  tooLong.resize(tooLong.size() + 129);
  const std::vector<std::pair<DatagramPeer, Bytes>> bad = {
      {{0xC0A80105, 6009}, attach},                      // from another machine
      {{DatagramPeer::kLoopback, 6009}, {}},             // empty
      {{DatagramPeer::kLoopback, 6009}, {'Z', 'A', 1}},  // cut short
      {{DatagramPeer::kLoopback, 6009}, {'Z', 'B', 1, 1, 0, 0, 0, 0, 11}},
      {{DatagramPeer::kLoopback, 6009}, {'Z', 'A', 2, 1, 0, 0, 0, 0, 11}},  // another version
      {{DatagramPeer::kLoopback, 6009}, {'Z', 'A', 1, 9}},                  // unknown kind
      {{DatagramPeer::kLoopback, 6009}, {'Z', 'A', 1, 1, 0, 0, 0, 0, 11, 0}},
      {{DatagramPeer::kLoopback, 6001},
       {'Z', 'A', 1, 3, 11, 1, 0, 0xD1, 0, 1, 0, 0xAB, 0, 1, 2, 3}},
      {{DatagramPeer::kLoopback, 6001}, tooLong},
      {{DatagramPeer::kLoopback, 6001}, Bytes(600, 'Z')},
      {{DatagramPeer::kLoopback, 6001}, {'Z', 'A', 1, 2, 1, 0, 0, 0}},  // a welcome, to the hub
      // A packet from a sender that never attached.
      {{DatagramPeer::kLoopback, 6009},
       {'Z', 'A', 1, 3, 11, 1, 0, 0xD1, 0, 1, 0, 0xAB, 0, 1, 1, 3}},
  };
  network_.afterSend = nullptr;
  for (const auto& [from, bytes] : bad) network_.Put(from, kHubPort, bytes);
  hub_.Receive(0);
  EXPECT_EQ(hub_.Dropped(), bad.size());
  EXPECT_EQ(hub_.Clients(), 1u);

  // A flood is taken in parts, so the layout's time goes on between them.
  for (std::size_t i = 0; i < AirHub::kMostPerReceive + 10; ++i) {
    network_.Put({DatagramPeer::kLoopback, 6009}, kHubPort, {'Z'});
  }
  hub_.Receive(0);
  EXPECT_EQ(network_.Waiting(kHubPort), 10u);
  hub_.Receive(0);

  network_.afterSend = [this] { hub_.Receive(0); };
  a->Send(kLocomotive, 4, {COMMAND_PING});
  Run(10);
  EXPECT_EQ(GetU32(a->Received(), 0), kLocomotive);
}

TEST_F(AirHubTest, ASilentClientIsLetGoAndComesBackWithItsIdentity) {
  std::unique_ptr<Node> a = AddNode(6001);
  std::unique_ptr<Node> b = AddNode(6002);
  ASSERT_TRUE(a->Start());
  ASSERT_TRUE(b->Start());
  // B keeps talking (a read each pass); A's program stands still.
  for (std::uint64_t ms = 0; ms <= AirHub::kSilenceMs; ms += 100) {
    b->Received();
    Run(100);
  }
  EXPECT_EQ(hub_.Clients(), 1u);
  a->Send(kLocomotive, 5, {COMMAND_PING});  // not attached: dropped
  Run(10);
  EXPECT_TRUE(a->Received().empty());

  // Its next pass tells the hub again, with the address it had.
  a->Received();
  EXPECT_EQ(hub_.Clients(), 2u);
  a->Send(kLocomotive, 6, {COMMAND_PING});
  Run(10);
  EXPECT_EQ(GetU32(a->Received(), 0), kLocomotive);
  EXPECT_EQ(a->client.Identity(), kFirstDi1);
}

TEST_F(AirHubTest, TheClientTakesOnlyTheHubsPacketsForItsAddressAndChannel) {
  std::unique_ptr<Node> a = AddNode(6001);
  ASSERT_TRUE(a->Start());
  auto packet = [](std::uint8_t channel, std::uint32_t to) {
    AirDatagram d{AirDatagram::kPacket, 0, 0, {}};
    d.packet = {kLocomotive, to, 1, channel, 2, {COMMAND_ACKNOWLEDGE_OK, COMMAND_PING}};
    AirDatagram::Bytes bytes;
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(d.Encode(bytes)));
  };
  network_.afterSend = nullptr;
  const DatagramPeer hub{DatagramPeer::kLoopback, kHubPort};
  network_.Put({DatagramPeer::kLoopback, 5001}, 6001, packet(11, kFirstDi1));  // not the hub
  network_.Put({0x0A000001, kHubPort}, 6001, packet(11, kFirstDi1));           // not this machine
  network_.Put(hub, 6001, packet(12, kFirstDi1));                              // another channel
  network_.Put(hub, 6001, packet(11, kFirstDi1 + 5));                          // another DI-1
  network_.Put(hub, 6001, {'Z', 'A', 1, 3, 11});                               // cut short
  a->client.TakeIn();
  EXPECT_EQ(a->client.Dropped(), 5u);
  EXPECT_EQ(a->client.Di1().QueuedPackets(), 0u);
  network_.Put(hub, 6001, packet(11, kFirstDi1));
  a->client.TakeIn();
  EXPECT_EQ(a->client.Di1().QueuedPackets(), 1u);
}

TEST(AirClient, NoHubNoAttach) {
  FakeNetwork network;
  FakeNetwork::Socket socket(network, 6001);
  std::uint64_t clock = 0;
  AirClient client(socket, kHubPort, [&clock] { return clock += 50; });
  EXPECT_FALSE(client.Attach(1000));
  EXPECT_EQ(client.Identity(), 0u);
  EXPECT_GE(network.Waiting(kHubPort), 2u) << "it asked more than once";
}

}  // namespace
}  // namespace zk::test
