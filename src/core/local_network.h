#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/datagram_socket.h"

namespace zk {

// What the companion link asks of this machine's network: sockets that only
// this machine reaches, and the address its own name looks up to.
class LocalNetwork {
 public:
  virtual ~LocalNetwork() = default;
  // A socket bound to 127.0.0.1 `port` (0: a free one); null when the port
  // is taken or the system has no sockets to give.
  virtual std::unique_ptr<DatagramSocket> OpenSocket(std::uint16_t port) = 0;
  // The port an open socket is bound to.
  virtual std::uint16_t LocalPort(const DatagramSocket& socket) const = 0;
  // The first IPv4 address this machine's own name looks up to; nothing when
  // the lookup fails. The name service may answer anything.
  virtual std::optional<std::uint32_t> OwnNameAddress() = 0;
  // Whether `address` belongs to one of this machine's own interfaces.
  virtual bool AddressOfThisMachine(std::uint32_t address) = 0;
};

}  // namespace zk
