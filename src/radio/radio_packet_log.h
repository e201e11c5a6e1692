#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zk {

enum class RadioDirection : std::uint8_t { Sent, Received };

// One radio packet between the controller and its DI-1.
struct RadioLogPacket {
  std::uint64_t timeMs = 0;  // controller time of the pass
  RadioDirection direction = RadioDirection::Sent;
  std::uint32_t source = 0;
  // For a received packet this controller's own address: the DI-1 does not
  // say whether the sender meant it alone or everyone.
  std::uint32_t destination = 0;
  std::uint8_t sequence = 0;
  std::span<const std::uint8_t> payload;
};

// Hears every packet the controller hands its DI-1 to send and every packet
// it reads from it. Nothing is heard unless a log is set.
class RadioPacketLog {
 public:
  virtual ~RadioPacketLog() = default;
  virtual void RadioPacket(const RadioLogPacket& packet) = 0;
};

// Writes packets as log lines:
//   <ms> <TX|RX> <source> <destination> <sequence> <length> <payload>
// with the addresses in 8 hex digits, the payload in hex (or "-" when empty).
// No password is ever written: where a packet may carry one, its data bytes
// are replaced by "**" after the command code (and, for a reply, the marker
// before it). That covers TAKE_CONTROL, the search, the password reset, the
// software-update take-control and the companion's file request; the
// password item of SET_CONFIGURATION and GET_CONFIGURATION, both ways; every
// file read's answer; and every product-information answer but those to a
// request for page 0 or 2 that this log saw. Commands a repeater forwards
// are judged by the command inside.
class RadioLogFormatter {
 public:
  static constexpr std::size_t kLineCapacity = 384;

  // The line for `packet`, without a line end; valid until the next call.
  std::string_view Format(const RadioLogPacket& packet);

 private:
  // A read whose answer is judged by what it asked for.
  struct Request {
    bool used = false;
    RadioDirection direction = RadioDirection::Sent;
    std::uint32_t peer = 0;
    std::uint8_t sequence = 0;
    std::uint8_t command = 0;
    std::uint8_t item = 0;
  };
  static constexpr std::size_t kRequests = 16;
  static constexpr std::uint8_t kNoItem = 0xFF;

  // How many payload bytes are written before "**"; the whole payload when
  // nothing is hidden.
  std::size_t ShownBytes(const RadioLogPacket& packet);
  bool CommandHides(std::uint8_t command, std::span<const std::uint8_t> data) const;
  bool ReplyHides(const RadioLogPacket& packet, std::uint8_t command,
                  std::span<const std::uint8_t> data) const;
  void Remember(const RadioLogPacket& packet, std::uint8_t command,
                std::span<const std::uint8_t> data);
  const Request* Asked(const RadioLogPacket& reply, std::uint8_t command) const;

  std::array<Request, kRequests> requests_{};
  std::size_t nextRequest_ = 0;
  std::array<char, kLineCapacity> line_{};
};

}  // namespace zk
