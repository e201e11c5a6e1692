/*
 * Converts AirDatagram to and from bytes. Encode writes the four-byte header (magic, version,
 * kind), then the fields of that kind, and returns the length used. Decode checks the header and
 * requires the exact length its kind gives; anything else becomes nothing.
 */
#include "virtual/air_datagram.h"

#include <algorithm>

#include "core/bytes.h"

namespace zk {

namespace {

constexpr std::uint8_t kMagic0 = 'Z';
constexpr std::uint8_t kMagic1 = 'A';
constexpr std::uint8_t kVersion = 1;

// An attach holds a 4-byte address and a channel byte, 9 bytes in all. A welcome holds a 4-byte
// identity, 8 bytes in all.
constexpr std::size_t kAttachSize = AirDatagram::kHeader + 5;
constexpr std::size_t kWelcomeSize = AirDatagram::kHeader + 4;

}  // namespace

std::size_t AirDatagram::Encode(Bytes& out) const {
  out[0] = kMagic0;
  out[1] = kMagic1;
  out[2] = kVersion;
  out[3] = kind;
  switch (kind) {
    case kAttach:
      PutU32(out, kHeader, address);
      out[kHeader + 4] = channel;
      return kAttachSize;
    case kWelcome:
      PutU32(out, kHeader, address);
      return kWelcomeSize;
    case kPacket: {
      // The payload length is capped at kRfMaxPayload, so the copy cannot run past `out`. A
      // 10-byte payload encodes as 15 + 10 = 25 bytes.
      const std::size_t length = std::min<std::size_t>(packet.length, kRfMaxPayload);
      out[kHeader] = packet.channel;
      PutU32(out, kHeader + 1, packet.source);
      PutU32(out, kHeader + 5, packet.destination);
      out[kHeader + 9] = packet.sequence;
      out[kHeader + 10] = static_cast<std::uint8_t>(length);
      std::copy_n(packet.payload.begin(), length, out.begin() + kPacketHeader);
      return kPacketHeader + length;
    }
    case kDetach:
      return kHeader;
  }
  // Reached only for a kind value outside the four cases; only the header is produced.
  return kHeader;
}

std::optional<AirDatagram> AirDatagram::Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeader || bytes[0] != kMagic0 || bytes[1] != kMagic1 ||
      bytes[2] != kVersion) {
    return std::nullopt;
  }
  AirDatagram d;
  switch (bytes[3]) {
    case kAttach:
      if (bytes.size() != kAttachSize) return std::nullopt;
      d.kind = kAttach;
      d.address = GetU32(bytes, kHeader);
      d.channel = bytes[kHeader + 4];
      return d;
    case kWelcome:
      if (bytes.size() != kWelcomeSize) return std::nullopt;
      d.kind = kWelcome;
      d.address = GetU32(bytes, kHeader);
      return d;
    case kPacket: {
      // The length byte sits at offset 14, so shorter input is rejected before it is read.
      if (bytes.size() < kPacketHeader) return std::nullopt;
      const std::size_t length = bytes[kHeader + 10];
      // The size must match exactly, so trailing bytes make the datagram invalid.
      if (length > kRfMaxPayload || bytes.size() != kPacketHeader + length) return std::nullopt;
      d.kind = kPacket;
      d.packet.channel = bytes[kHeader];
      d.packet.source = GetU32(bytes, kHeader + 1);
      d.packet.destination = GetU32(bytes, kHeader + 5);
      d.packet.sequence = bytes[kHeader + 9];
      d.packet.length = static_cast<std::uint8_t>(length);
      std::copy_n(bytes.begin() + kPacketHeader, length, d.packet.payload.begin());
      return d;
    }
    case kDetach:
      if (bytes.size() != kHeader) return std::nullopt;
      d.kind = kDetach;
      return d;
    default:
      return std::nullopt;
  }
}

}  // namespace zk
