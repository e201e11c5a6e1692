/*
 * Answers the core's address questions from the host name's resolution and from the interface
 * list, both in host byte order.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>

#include "platform/local_network.h"

namespace zk {

std::optional<std::uint32_t> SystemLocalNetwork::OwnNameAddress() {
  std::array<char, 256> name{};
  // One byte is held back so the zeroed array stays terminated even if the name is cut short.
  if (::gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.data(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  // Only the first IPv4 answer is used.
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const std::uint32_t result = ntohl(address->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return result;
}

bool SystemLocalNetwork::AddressOfThisMachine(std::uint32_t address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  // The walk stops at the first IPv4 interface whose address matches.
  for (const ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    found = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr) == address;
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace zk
