/*
 * Implements the loopback UDP socket with Winsock. Each open socket holds its own WSAStartup, and
 * Close releases it, so startup and cleanup stay paired across Open, failed Opens and the
 * destructor. Receive reports a cut datagram as one byte longer than the buffer, because Winsock
 * does not give the real length.
 */
#include <mswsock.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/udp_socket.h"

namespace zk {

namespace {

sockaddr_in LoopbackAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

// Converts the stored integer back to Winsock's SOCKET type for each call.
SOCKET Handle(std::uintptr_t socket) {
  return static_cast<SOCKET>(socket);
}

}  // namespace

UdpSocket::~UdpSocket() {
  Close();
}

void UdpSocket::Close() {
  if (Handle(socket_) != INVALID_SOCKET) ::closesocket(Handle(socket_));
  socket_ = static_cast<std::uintptr_t>(INVALID_SOCKET);
  port_ = 0;
  // Cleanup runs only when this object's own startup succeeded, which keeps it balanced with
  // WSAStartup.
  if (started_) ::WSACleanup();
  started_ = false;
}

bool UdpSocket::Open(std::uint16_t port) {
  // Releases any earlier socket and its startup before starting again.
  Close();
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  started_ = true;
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    // This Close also undoes the startup made just above.
    Close();
    return false;
  }
  socket_ = static_cast<std::uintptr_t>(s);
  // Without this, a datagram to a peer that has gone makes the next receive
  // fail with a reset, as if a UDP socket had a connection.
  BOOL reportResets = FALSE;
  DWORD returned = 0;
  ::WSAIoctl(s, SIO_UDP_CONNRESET, &reportResets, sizeof reportResets, nullptr, 0, &returned,
             nullptr, nullptr);
  sockaddr_in local = LoopbackAddress(DatagramPeer::kLoopback, port);
  int length = sizeof local;
  // With port 0, getsockname reads back the port the system picked, so LocalPort reports it.
  if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    Close();
    return false;
  }
  port_ = ntohs(local.sin_port);
  return true;
}

bool UdpSocket::Send(const DatagramPeer& to, std::span<const std::uint8_t> datagram) {
  if (Handle(socket_) == INVALID_SOCKET) return false;
  const sockaddr_in peer = LoopbackAddress(to.address, to.port);
  const int sent = ::sendto(Handle(socket_), reinterpret_cast<const char*>(datagram.data()),
                            static_cast<int>(datagram.size()), 0,
                            reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  // A partial send counts as a failure.
  return sent == static_cast<int>(datagram.size());
}

std::optional<std::size_t> UdpSocket::Receive(std::span<std::uint8_t> buffer, DatagramPeer& from,
                                              int timeoutMs) {
  const SOCKET s = Handle(socket_);
  if (s == INVALID_SOCKET) return std::nullopt;
  WSAPOLLFD waiting{s, POLLRDNORM, 0};
  // A timeout and a poll error alike give no datagram.
  if (::WSAPoll(&waiting, 1, timeoutMs) <= 0) return std::nullopt;
  sockaddr_in peer{};
  int length = sizeof peer;
  const int received =
      ::recvfrom(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                 reinterpret_cast<sockaddr*>(&peer), &length);
  bool cut = false;
  if (received == SOCKET_ERROR) {
    // The system drops the rest of a datagram too long for the buffer.
    if (::WSAGetLastError() != WSAEMSGSIZE) return std::nullopt;
    cut = true;
  }
  // An unexpected address family is dropped, truncated or not.
  if (peer.sin_family != AF_INET) return std::nullopt;
  from = {ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
  // buffer.size() + 1 tells the caller the datagram was longer than the buffer, just as the Linux
  // length does. For example, a 1500-byte datagram read into a 512-byte buffer gives 513, and 512
  // bytes are stored.
  return cut ? buffer.size() + 1 : static_cast<std::size_t>(received);
}

}  // namespace zk
