#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "core/local_network.h"

namespace zk {

// The two ports of the companion program on this PC: it listens on the
// first, the controller on the second.
struct CompanionPorts {
  std::uint16_t transmit = 6768;
  std::uint16_t receive = 6769;
};

// The controller's USB connection to a PC, as datagrams to the companion
// program on this machine. Requests go out as [transmit magic][payload];
// a receive thread keeps the payload of the newest reply that carries the
// receive magic and comes from this machine, for the transfer engine to take.
class CompanionLink {
 public:
  static constexpr std::uint32_t kTransmitMagic = 0x91237482;
  static constexpr std::uint32_t kReceiveMagic = 0x91237481;
  static constexpr std::size_t kMagicBytes = 4;
  static constexpr std::size_t kMaxPayload = 252;
  static constexpr std::size_t kMaxDatagram = kMagicBytes + kMaxPayload;

  // Without a network the link never sets up and every send fails.
  explicit CompanionLink(LocalNetwork* network, CompanionPorts ports = {});
  ~CompanionLink();
  CompanionLink(const CompanionLink&) = delete;
  CompanionLink& operator=(const CompanionLink&) = delete;

  // Shuts any earlier link, opens both sockets and starts the receive thread;
  // false when a socket could not be had (the link stays shut).
  bool CompanionLinkSetup();
  // Looks this machine's name up. Only one of its own addresses is taken,
  // and the companion is reached on the loopback address whatever it is.
  void CompanionLocalAddress();
  // Wakes and ends the receive thread, then closes both sockets.
  void Shut();
  // [transmit magic][payload] to the companion. False for a payload over
  // 252 bytes (nothing sent) and when the system refuses it, which shuts
  // the link.
  bool CompanionSend(std::span<const std::uint8_t> payload);
  // The newest reply payload not taken yet, copied into `out`; its length,
  // 0 when there is none.
  std::size_t TakeReceived(std::span<std::uint8_t, kMaxPayload> out);

  bool Running() const { return receiver_.joinable(); }
  std::uint16_t ReceivePort() const { return receivePort_; }
  DatagramPeer Destination() const { return {DatagramPeer::kLoopback, ports_.transmit}; }
  // This machine's own address as dotted text; empty when the lookup failed
  // or named another machine.
  const std::string& LocalAddressText() const { return localAddressText_; }
  // Datagrams the receive thread threw away (wrong sender, size or magic).
  std::uint32_t Dropped() const { return dropped_.load(); }

 private:
  void ReceiveLoop();
  bool FromThisMachine(const DatagramPeer& from) const;

  LocalNetwork* network_;
  CompanionPorts ports_;
  std::unique_ptr<DatagramSocket> send_;
  std::unique_ptr<DatagramSocket> receive_;
  std::uint16_t receivePort_ = 0;
  std::thread receiver_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> dropped_{0};
  std::atomic<std::uint32_t> ownAddress_{DatagramPeer::kLoopback};
  std::string localAddressText_;

  std::mutex lock_;
  std::array<std::uint8_t, kMaxPayload> received_{};
  std::size_t receivedLength_ = 0;
};

}  // namespace zk
