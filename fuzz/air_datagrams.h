#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "core/datagram_socket.h"

namespace zk::fuzz {

// The fuzzer's bytes, read front to back; zeros once they run out.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  bool Empty() const { return at_ >= data_.size(); }
  std::uint8_t Next() { return Empty() ? 0 : data_[at_++]; }
  std::vector<std::uint8_t> Take(std::size_t n) {
    std::vector<std::uint8_t> out;
    while (out.size() < n && !Empty()) out.push_back(Next());
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// A socket whose datagrams the fuzzer writes; what is sent is thrown away.
class FuzzedSocket final : public DatagramSocket {
 public:
  struct Datagram {
    DatagramPeer from;
    std::vector<std::uint8_t> bytes;
  };
  std::deque<Datagram> incoming;
  std::size_t sent = 0;

  bool Send(const DatagramPeer&, std::span<const std::uint8_t>) override {
    ++sent;
    return true;
  }
  std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, DatagramPeer& from,
                                     int) override {
    if (incoming.empty()) return std::nullopt;
    const Datagram d = std::move(incoming.front());
    incoming.pop_front();
    std::copy_n(d.bytes.begin(), std::min(d.bytes.size(), buffer.size()), buffer.begin());
    from = d.from;
    return d.bytes.size();
  }
};

// One datagram from the fuzzer: [sender][length][bytes]. The sender's low
// bits pick one of eight ports of this machine next to `port`, its top bit
// another machine.
inline FuzzedSocket::Datagram NextDatagram(Bytes& bytes, std::uint16_t port) {
  const std::uint8_t sender = bytes.Next();
  const std::uint8_t length = bytes.Next();
  const std::uint32_t address = (sender & 0x80) != 0 ? 0x0A000001 : DatagramPeer::kLoopback;
  return {{address, static_cast<std::uint16_t>(port + (sender & 0x07))}, bytes.Take(length)};
}

}  // namespace zk::fuzz
