#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zk {

// The other end of a datagram: an IPv4 address and a port, both in host order.
struct DatagramPeer {
  static constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

  std::uint32_t address = 0;
  std::uint16_t port = 0;

  bool operator==(const DatagramPeer&) const = default;
  // Anything on 127.0.0.0/8 is this machine.
  bool OnThisMachine() const { return (address >> 24) == 127; }
};

// A UDP socket. The parts that speak over one never see the system's socket
// calls, so tests hand them a fake.
class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;

  // False when the system would not take the datagram.
  virtual bool Send(const DatagramPeer& to, std::span<const std::uint8_t> datagram) = 0;
  // The next datagram into `buffer`, waiting up to `timeoutMs` for one (0:
  // only one that is already there). Its whole length, which is more than
  // the buffer holds when it was cut; nothing when none came.
  virtual std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, DatagramPeer& from,
                                             int timeoutMs) = 0;
};

}  // namespace zk
