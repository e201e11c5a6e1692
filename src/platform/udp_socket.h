#pragma once

#include <cstdint>

#include "core/datagram_socket.h"

namespace zk {

// A UDP socket bound to 127.0.0.1, so nothing off this machine reaches it
// (its users still check each sender: a datagram can claim any source).
class UdpSocket final : public DatagramSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket() override;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to `port` (0: a free one the system picks). False when the port
  // is taken or the system has no sockets to give.
  bool Open(std::uint16_t port);
  // The port it is bound to; 0 before Open.
  std::uint16_t LocalPort() const { return port_; }

  bool Send(const DatagramPeer& to, std::span<const std::uint8_t> datagram) override;
  std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, DatagramPeer& from,
                                     int timeoutMs) override;

 private:
  void Close();

#ifdef _WIN32
  std::uintptr_t socket_ = ~std::uintptr_t{0};
  bool started_ = false;
#else
  int socket_ = -1;
#endif
  std::uint16_t port_ = 0;
};

}  // namespace zk
