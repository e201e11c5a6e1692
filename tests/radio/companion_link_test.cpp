/*
 * Tests CompanionLink against a fake LocalNetwork whose queues are shared, under one mutex,
 * between the test thread and the link's receive thread. Requests are framed with a four-byte
 * little-endian magic and sent to the companion on the loopback address. The link keeps only
 * replies that carry the receive magic, fit the size limit and come from this machine, and it
 * holds only the newest waiting one. Setting up again replaces the thread and its sockets, and a
 * refused send shuts the link until the next set-up.
 */
#include "radio/companion_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/bytes.h"

namespace zk::test {
namespace {

using namespace std::chrono_literals;

// Requests are expected to go to this peer, and well-formed replies from it are the ones accepted.
constexpr DatagramPeer kCompanion{DatagramPeer::kLoopback, 6768};
constexpr std::uint32_t kForeign = 0xC0A80107;  // 192.168.1.7
constexpr std::uint32_t kOwnLanAddress = 0x0A000005;

// A machine whose sockets the test feeds and reads from its own thread.
class ThreadedNetwork final : public LocalNetwork {
 public:
  // Each socket shares the network's lock and queues and decrements open_ when destroyed, so
  // Open() reports how many sockets are still alive.
  class Socket final : public DatagramSocket {
   public:
    Socket(ThreadedNetwork& network, std::uint16_t port) : network_(network), port_(port) {}
    ~Socket() override {
      const std::lock_guard hold(network_.lock_);
      --network_.open_;
    }
    // Every datagram is recorded, even a refused one, before refuseSends decides the result.
    bool Send(const DatagramPeer& to, std::span<const std::uint8_t> datagram) override {
      const std::lock_guard hold(network_.lock_);
      network_.sent_.push_back({to, {datagram.begin(), datagram.end()}});
      return !network_.refuseSends;
    }
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, DatagramPeer& from,
                                       int timeoutMs) override {
      {
        const std::lock_guard hold(network_.lock_);
        // Only the socket on receivePort sees queued datagrams; any other socket just times out.
        if (port_ == network_.receivePort && !network_.incoming_.empty()) {
          const auto d = network_.incoming_.front();
          network_.incoming_.pop_front();
          // The copy is cut to the buffer, but the full length is returned, so the link can detect
          // and drop an oversized datagram such as the 300-byte case.
          std::copy_n(d.second.begin(), std::min(d.second.size(), buffer.size()), buffer.begin());
          from = d.first;
          return d.second.size();
        }
      }
      // The sleep happens outside the lock and lasts at most 2 ms, so the receive thread polls
      // often and Put is not blocked meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2)));
      return std::nullopt;
    }

   private:
    ThreadedNetwork& network_;
    std::uint16_t port_;
  };

  // opened counts every socket ever made and open_ only the live ones; two set-ups giving opened 4
  // and Open() 2 show each set-up opens two sockets and the first pair is closed.
  std::unique_ptr<DatagramSocket> OpenSocket(std::uint16_t port) override {
    const std::lock_guard hold(lock_);
    ++open_;
    ++opened;
    return std::make_unique<Socket>(*this, port);
  }
  // Reports receivePort for every socket, whichever one is asked about.
  std::uint16_t LocalPort(const DatagramSocket&) const override { return receivePort; }
  std::optional<std::uint32_t> OwnNameAddress() override { return nameAddress; }
  // The LAN address and every 127.x.x.x address count as this machine.
  bool AddressOfThisMachine(std::uint32_t address) override {
    return address == kOwnLanAddress || (address >> 24) == 127;
  }

  void Put(const DatagramPeer& from, std::vector<std::uint8_t> bytes) {
    const std::lock_guard hold(lock_);
    incoming_.push_back({from, std::move(bytes)});
  }
  std::vector<std::pair<DatagramPeer, std::vector<std::uint8_t>>> Sent() {
    const std::lock_guard hold(lock_);
    return sent_;
  }
  int Open() {
    const std::lock_guard hold(lock_);
    return open_;
  }
  // True once the receive thread has taken every queued datagram.
  bool Drained() {
    const std::lock_guard hold(lock_);
    return incoming_.empty();
  }

  std::uint16_t receivePort = 6769;
  std::optional<std::uint32_t> nameAddress;
  bool refuseSends = false;
  int opened = 0;

 private:
  std::mutex lock_;
  std::deque<std::pair<DatagramPeer, std::vector<std::uint8_t>>> incoming_;
  std::vector<std::pair<DatagramPeer, std::vector<std::uint8_t>>> sent_;
  int open_ = 0;
};

// Writes the magic least significant byte first and then appends the payload; for example, magic
// 0x11223344 with payload {9} gives 44 33 22 11 09.
std::vector<std::uint8_t> Datagram(std::uint32_t magic, std::vector<std::uint8_t> payload) {
  std::vector<std::uint8_t> d = {
      static_cast<std::uint8_t>(magic), static_cast<std::uint8_t>(magic >> 8),
      static_cast<std::uint8_t>(magic >> 16), static_cast<std::uint8_t>(magic >> 24)};
  for (const std::uint8_t b : payload) d.push_back(b);
  return d;
}

class CompanionLinkTest : public ::testing::Test {
 protected:
  // The payload the link hands over once the thread has taken everything.
  std::vector<std::uint8_t> Received() {
    // Waits up to about 500 ms for the thread to take the queue, then 10 ms more so the last
    // datagram taken has been processed before it is read.
    for (int i = 0; i < 500 && !network.Drained(); ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    std::array<std::uint8_t, CompanionLink::kMaxPayload> out{};
    // Returns the length of the waiting payload; a second call with nothing new returns 0, which
    // gives an empty vector.
    const std::size_t n = link.TakeReceived(out);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
  }

  ThreadedNetwork network;
  CompanionLink link{&network};
};

TEST_F(CompanionLinkTest, FramesRequestsAndKeepsOnlyGoodRepliesFromThisMachine) {
  ASSERT_TRUE(link.CompanionLinkSetup());
  const std::vector<std::uint8_t> request = {19, 19};
  ASSERT_TRUE(link.CompanionSend(request));
  const auto sent = network.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, kCompanion);
  // The request travels to the companion as the transmit magic followed by its bytes unchanged.
  EXPECT_EQ(sent[0].second, Datagram(CompanionLink::kTransmitMagic, request));
  // 253 payload bytes are never sent.
  EXPECT_FALSE(link.CompanionSend(std::vector<std::uint8_t>(253)));
  // The oversized request never reaches the network, so the sent count stays at 1.
  EXPECT_EQ(network.Sent().size(), 1u);

  struct Case {
    const char* what;
    DatagramPeer from;
    std::vector<std::uint8_t> datagram;
  };
  // A 300-byte datagram is the four magic bytes plus 296 payload bytes; the three-byte one cannot
  // even hold the magic.
  const std::vector<Case> dropped = {
      {"another host", {kForeign, 6768}, Datagram(CompanionLink::kReceiveMagic, {1, 1})},
      {"our own request looped back", kCompanion, Datagram(CompanionLink::kTransmitMagic, {1, 1})},
      {"shorter than the magic", kCompanion, {0x81, 0x74, 0x23}},
      {"300 bytes", kCompanion,
       Datagram(CompanionLink::kReceiveMagic, std::vector<std::uint8_t>(296, 1))},
  };
  for (const Case& c : dropped) {
    network.Put(c.from, c.datagram);
    // Each case is checked only after the thread has taken it, so a wrongly accepted datagram
    // would show up here.
    EXPECT_TRUE(Received().empty()) << c.what;
  }
  // The thread lives on: a good reply after all of them arrives, and only
  // the newest of two waiting ones is kept.
  network.Put(kCompanion, Datagram(CompanionLink::kReceiveMagic, {1, 7, 8}));
  network.Put(kCompanion, Datagram(CompanionLink::kReceiveMagic, {1, 2, 3}));
  // 1,7,8 is overwritten by 1,2,3 before the test reads, and the read empties the slot.
  EXPECT_EQ(Received(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(Received().empty());
  // At least the four rejected datagrams above are counted as dropped.
  EXPECT_GE(link.Dropped(), 4u);
}

// When the name lookup gives a foreign address, no local address text is shown, requests still go
// to loopback, and replies from that host are dropped.
TEST_F(CompanionLinkTest, ANameThatLooksUpElsewhereNeitherReceivesNorSpeaks) {
  network.nameAddress = kForeign;
  ASSERT_TRUE(link.CompanionLinkSetup());
  link.CompanionLocalAddress();
  EXPECT_EQ(link.LocalAddressText(), "");
  ASSERT_TRUE(link.CompanionSend(std::vector<std::uint8_t>{42, 42}));
  EXPECT_EQ(network.Sent().back().first.address, DatagramPeer::kLoopback);
  network.Put({kForeign, 6768}, Datagram(CompanionLink::kReceiveMagic, {1, 1}));
  EXPECT_TRUE(Received().empty());

  // This machine's own address is one it may hear from; requests still go
  // to the loopback address.
  network.nameAddress = kOwnLanAddress;
  link.CompanionLocalAddress();
  // Once the lookup gives this machine's own LAN address, its text is shown and replies from it
  // are accepted.
  EXPECT_EQ(link.LocalAddressText(), "10.0.0.5");
  network.Put({kOwnLanAddress, 6768}, Datagram(CompanionLink::kReceiveMagic, {1, 1}));
  EXPECT_EQ(Received(), (std::vector<std::uint8_t>{1, 1}));
}

TEST_F(CompanionLinkTest, SetUpAgainEndsTheOldThreadAndClosesItsSocketsFirst) {
  ASSERT_TRUE(link.CompanionLinkSetup());
  ASSERT_TRUE(link.CompanionLinkSetup());
  // Only the second set-up's two sockets remain open, so the old pair was closed before the new
  // one was opened.
  EXPECT_EQ(network.Open(), 2);
  EXPECT_EQ(network.opened, 4);
  network.Put(kCompanion, Datagram(CompanionLink::kReceiveMagic, {1, 5, 6}));
  EXPECT_EQ(Received(), (std::vector<std::uint8_t>{1, 5, 6}));

  // A refused send shuts the link; a set-up brings it back.
  network.refuseSends = true;
  EXPECT_FALSE(link.CompanionSend(std::vector<std::uint8_t>{1, 1}));
  // After the refused send the link is no longer running and none of its sockets remain open.
  EXPECT_FALSE(link.Running());
  EXPECT_EQ(network.Open(), 0);
  network.refuseSends = false;
  ASSERT_TRUE(link.CompanionLinkSetup());
  EXPECT_TRUE(link.Running());
  // Shut closes both sockets of the set-up that followed.
  link.Shut();
  EXPECT_EQ(network.Open(), 0);
}

}  // namespace
}  // namespace zk::test
