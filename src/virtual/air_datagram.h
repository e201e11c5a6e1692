#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "virtual/virtual_air.h"

namespace zk {

// What goes between a layout's hub and the DI-1s attached to it, one
// datagram each, numbers least significant byte first:
//   [Z][A][version 1][kind] then by kind
//   attach   [radio address u32][channel]  a DI-1's address (0: none yet) and
//                                          channel; sent at start, on every
//                                          change, and every second to stay
//   welcome  [identity u32]                the hub's answer to every attach:
//                                          the identity the DI-1 reads as its own
//   packet   [channel][source u32][destination u32][sequence][length][payload]
//                                          one radio packet, either way
//   detach                                 the DI-1 is gone
struct AirDatagram {
  enum Kind : std::uint8_t { kAttach = 1, kWelcome = 2, kPacket = 3, kDetach = 4 };
  static constexpr std::size_t kHeader = 4;
  static constexpr std::size_t kPacketHeader = kHeader + 11;
  static constexpr std::size_t kMaxSize = kPacketHeader + kRfMaxPayload;

  Kind kind = kDetach;
  std::uint32_t address = 0;  // attach: the radio address; welcome: the identity
  std::uint8_t channel = 0;   // attach
  AirPacket packet{};         // packet

  using Bytes = std::array<std::uint8_t, kMaxSize>;
  // The datagram's bytes at the front of `out`; returns how many.
  std::size_t Encode(Bytes& out) const;
  // Nothing for anything but a whole datagram of a known kind with the
  // length its kind gives.
  static std::optional<AirDatagram> Decode(std::span<const std::uint8_t> bytes);
};

}  // namespace zk
