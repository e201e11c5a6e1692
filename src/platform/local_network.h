#pragma once

#include "core/local_network.h"

namespace zk {

// This machine's loopback sockets and its own name's address.
class SystemLocalNetwork final : public LocalNetwork {
 public:
  std::unique_ptr<DatagramSocket> OpenSocket(std::uint16_t port) override;
  std::uint16_t LocalPort(const DatagramSocket& socket) const override;
  std::optional<std::uint32_t> OwnNameAddress() override;
  bool AddressOfThisMachine(std::uint32_t address) override;
};

}  // namespace zk
