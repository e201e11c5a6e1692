/*
 * Answers the same address questions as on other hosts, starting Winsock around each call, since
 * nothing else here keeps it running.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>

#include "platform/local_network.h"

namespace zk {

namespace {

// Winsock for the length of one call.
class WinsockUse {
 public:
  // Asks for Winsock 2.2; a failure leaves started_ false, so the destructor makes no unmatched
  // cleanup.
  WinsockUse() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockUse() {
    if (started_) ::WSACleanup();
  }
  WinsockUse(const WinsockUse&) = delete;
  WinsockUse& operator=(const WinsockUse&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace

std::optional<std::uint32_t> SystemLocalNetwork::OwnNameAddress() {
  const WinsockUse winsock;
  if (!winsock.Started()) return std::nullopt;
  std::array<char, 256> name{};
  // One byte is held back so the zeroed array stays terminated.
  if (::gethostname(name.data(), static_cast<int>(name.size() - 1)) != 0) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.data(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const std::uint32_t result = ntohl(address->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return result;
}

// Only an address of this machine's own interfaces can be bound to.
bool SystemLocalNetwork::AddressOfThisMachine(std::uint32_t address) {
  const WinsockUse winsock;
  if (!winsock.Started()) return false;
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(address);
  // The port is zero, so the system picks any free one and only the address decides whether the
  // bind succeeds; the socket is closed at once.
  const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  ::closesocket(s);
  return bound;
}

}  // namespace zk
