#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "core/datagram_socket.h"

namespace zk::test {

// Sockets of a pretend machine: a datagram one sends waits in the queue of
// the socket bound to its port; none ever waits for time to pass.
class FakeNetwork {
 public:
  struct Datagram {
    DatagramPeer from;
    std::vector<std::uint8_t> bytes;
  };

  class Socket final : public DatagramSocket {
   public:
    Socket(FakeNetwork& network, std::uint16_t port) : network_(network), port_(port) {}
    bool Send(const DatagramPeer& to, std::span<const std::uint8_t> datagram) override {
      network_.Put({DatagramPeer::kLoopback, port_}, to.port,
                   std::vector<std::uint8_t>(datagram.begin(), datagram.end()));
      return true;
    }
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, DatagramPeer& from,
                                       int) override {
      std::deque<Datagram>& queue = network_.queues_[port_];
      if (queue.empty()) return std::nullopt;
      const Datagram d = queue.front();
      queue.pop_front();
      std::copy_n(d.bytes.begin(), std::min(d.bytes.size(), buffer.size()), buffer.begin());
      from = d.from;
      return d.bytes.size();
    }

   private:
    FakeNetwork& network_;
    std::uint16_t port_;
  };

  // A datagram for `port` as if `from` had sent it.
  void Put(const DatagramPeer& from, std::uint16_t port, std::vector<std::uint8_t> bytes) {
    queues_[port].push_back({from, std::move(bytes)});
    if (afterSend && !inAfterSend_) {
      inAfterSend_ = true;
      afterSend();
      inAfterSend_ = false;
    }
  }
  std::size_t Waiting(std::uint16_t port) { return queues_[port].size(); }

  // Runs after every datagram sent (not within itself): a hub that answers at once.
  std::function<void()> afterSend;

 private:
  std::map<std::uint16_t, std::deque<Datagram>> queues_;
  bool inAfterSend_ = false;
};

}  // namespace zk::test
