#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/udp_socket.h"

namespace zk {

namespace {

// Takes the address and port in host order and stores them in network order; it builds both the
// bound address and each destination.
sockaddr_in LoopbackAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

UdpSocket::~UdpSocket() {
  Close();
}

void UdpSocket::Close() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  port_ = 0;
}

bool UdpSocket::Open(std::uint16_t port) {
  // Reopening first drops any earlier socket and its port.
  Close();
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return false;
  sockaddr_in local = LoopbackAddress(DatagramPeer::kLoopback, port);
  socklen_t length = sizeof local;
  // With port 0, getsockname reads back the port the system chose, so LocalPort reports the real
  // one.
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    Close();
    return false;
  }
  port_ = ntohs(local.sin_port);
  return true;
}

bool UdpSocket::Send(const DatagramPeer& to, std::span<const std::uint8_t> datagram) {
  if (socket_ < 0) return false;
  const sockaddr_in peer = LoopbackAddress(to.address, to.port);
  // MSG_NOSIGNAL keeps the send from raising SIGPIPE.
  const ssize_t sent = ::sendto(socket_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  // A partial send counts as a failure.
  return sent == static_cast<ssize_t>(datagram.size());
}

std::optional<std::size_t> UdpSocket::Receive(std::span<std::uint8_t> buffer, DatagramPeer& from,
                                              int timeoutMs) {
  if (socket_ < 0) return std::nullopt;
  pollfd waiting{socket_, POLLIN, 0};
  // A timeout and a poll error alike give no datagram.
  if (::poll(&waiting, 1, timeoutMs) <= 0) return std::nullopt;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  // MSG_TRUNC: the datagram's own length even when the buffer cut it.
  const ssize_t received =
      ::recvfrom(socket_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                 reinterpret_cast<sockaddr*>(&peer), &length);
  // MSG_DONTWAIT keeps the read from blocking even after poll said it was ready.
  if (received < 0 || peer.sin_family != AF_INET) return std::nullopt;
  from = {ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
  // A result above buffer.size() marks a cut datagram; only buffer.size() bytes were stored.
  return static_cast<std::size_t>(received);
}

}  // namespace zk
