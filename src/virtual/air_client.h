#pragma once

#include <cstdint>
#include <functional>

#include "core/datagram_socket.h"
#include "radio/hid_transport.h"
#include "virtual/air_datagram.h"
#include "virtual/virtual_di1.h"

namespace zk {

// A virtual DI-1 whose air is a layout's hub in another program (`zk-layout`)
// reached over a socket on this machine. The controller sees the same
// device as on an in-process air; its packets go to the hub, and what the
// hub delivers to it is taken in before each report the controller writes.
class AirClient final : public HidTransport {
 public:
  // Between two attaches that keep the hub knowing this DI-1.
  static constexpr std::uint64_t kStayMs = 1000;

  // `nowMs` is a clock in milliseconds; the system's steady clock when empty.
  AirClient(DatagramSocket& socket, std::uint16_t hubPort,
            std::function<std::uint64_t()> nowMs = {});
  ~AirClient() override;
  AirClient(const AirClient&) = delete;
  AirClient& operator=(const AirClient&) = delete;

  // Asks the hub for this DI-1's identity, for up to `waitMs`. False when no
  // hub answered (nothing listens on the port) or when it is `Full()`.
  bool Attach(int waitMs);
  // The hub answered the last attach with no place left.
  bool Full() const { return full_; }
  std::uint32_t Identity() const { return identity_; }
  VirtualDi1& Di1() { return di1_; }
  // Datagrams dropped unread: not from the hub, or malformed.
  std::uint64_t Dropped() const { return dropped_; }

  // HidTransport: the DI-1's own.
  bool Open(std::uint16_t vendorId, std::uint16_t productId) override;
  void Close() override;
  std::size_t InputReportLength() const override { return di1_.InputReportLength(); }
  std::size_t OutputReportLength() const override { return di1_.OutputReportLength(); }
  int Write(std::span<const std::uint8_t> report, int timeoutMs) override;
  int Read(std::span<std::uint8_t> report, int timeoutMs) override;

  // Takes in what the hub has sent: packets for this DI-1 join its receive
  // queue. At most `most` datagrams, so a flood cannot hold the controller.
  void TakeIn(int waitMs = 0, int most = 64);

 private:
  void Send(const AirDatagram& datagram);
  // Tells the hub the DI-1's address and channel when they changed, and
  // every `kStayMs` anyway.
  void Stay();

  DatagramSocket& socket_;
  DatagramPeer hub_;
  std::function<std::uint64_t()> nowMs_;
  VirtualDi1 di1_;
  std::uint32_t identity_ = 0;
  bool full_ = false;
  std::uint64_t transmittedSeen_ = 0;
  std::uint32_t toldAddress_ = 0;
  std::uint8_t toldChannel_ = 0;
  std::uint64_t toldAt_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace zk
