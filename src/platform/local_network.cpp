/*
 * Opens the core's UDP sockets: a port that cannot be opened yields null, and LocalPort expects a
 * socket made here.
 */
#include "platform/local_network.h"

#include "platform/udp_socket.h"

namespace zk {

std::unique_ptr<DatagramSocket> SystemLocalNetwork::OpenSocket(std::uint16_t port) {
  auto socket = std::make_unique<UdpSocket>();
  if (!socket->Open(port)) return nullptr;
  return socket;
}

std::uint16_t SystemLocalNetwork::LocalPort(const DatagramSocket& socket) const {
  return static_cast<const UdpSocket&>(socket).LocalPort();
}

}  // namespace zk
