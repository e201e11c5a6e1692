/*
 * Turns each logged radio packet into one text line whose payload hex stops at "**" wherever a
 * password could appear. Format writes the header and the hex into one fixed buffer that every
 * call reuses. ShownBytes decides where to cut by parsing the payload with ReadRfPayload and, for
 * a repeater-forwarded command, ReadForwarded. Commands are judged by their code and first data
 * bytes. Product-information and configuration replies are judged by the request they answer:
 * Remember stores that request in a 16-entry ring as it passes, and Asked finds it again, so such
 * a reply can be shown in full only if its request went through Format first.
 */
#include "radio/radio_packet_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "radio/rf_command_set.h"

namespace zk {

namespace {

constexpr std::uint8_t kPasswordItem = 2;

// The other end of the exchange: the destination of what was sent, the source of what was
// received, so a request and its reply name the same peer.
std::uint32_t PeerOf(const RadioLogPacket& packet) {
  return packet.direction == RadioDirection::Sent ? packet.destination : packet.source;
}

// Offset of `part` inside `whole`, which it views.
std::size_t OffsetIn(std::span<const std::uint8_t> whole, std::span<const std::uint8_t> part) {
  return static_cast<std::size_t>(part.data() - whole.data());
}

}  // namespace

std::string_view RadioLogFormatter::Format(const RadioLogPacket& packet) {
  const std::size_t shown = ShownBytes(packet);
  const int n =
      std::snprintf(line_.data(), line_.size(), "%" PRIu64 " %s %08x %08x %u %zu ", packet.timeMs,
                    packet.direction == RadioDirection::Sent ? "TX" : "RX",
                    static_cast<unsigned>(packet.source), static_cast<unsigned>(packet.destination),
                    static_cast<unsigned>(packet.sequence), packet.payload.size());
  // snprintf returns the length it wanted, which may exceed the buffer, so the hex start is
  // clamped to leave the terminator's slot; a negative result starts the line at 0.
  std::size_t at = n > 0 ? std::min(static_cast<std::size_t>(n), line_.size() - 1) : 0;
  constexpr char kHex[] = "0123456789abcdef";
  // Once only the terminator's slot is left, put drops characters, so a long payload is cut short
  // instead of overrunning line_, and line_[at] below stays in range.
  const auto put = [&](char c) {
    if (at + 1 < line_.size()) line_[at++] = c;
  };
  for (std::size_t i = 0; i < shown; ++i) {
    put(kHex[packet.payload[i] >> 4]);
    put(kHex[packet.payload[i] & 0x0F]);
  }
  // For example, a TAKE_CONTROL command has 1 byte shown, its code, and then "**"; a hidden reply
  // shows 2 bytes, marker and code.
  if (shown < packet.payload.size()) {
    put('*');
    put('*');
  }
  // An empty payload fails ReadRfPayload, so 0 bytes are shown and "-" stands for them.
  if (packet.payload.empty()) put('-');
  line_[at] = '\0';
  return {line_.data(), at};
}

// Replies are only judged, never remembered; commands are remembered before judging, even harmless
// ones, because a harmless request decides whether its reply may be shown.
std::size_t RadioLogFormatter::ShownBytes(const RadioLogPacket& packet) {
  const std::span<const std::uint8_t> payload = packet.payload;
  const std::optional<RfPayload> read = ReadRfPayload(payload);
  if (!read) return payload.size();
  if (read->reply) {
    return ReplyHides(packet, read->command, read->data) ? OffsetIn(payload, read->data)
                                                         : payload.size();
  }
  RfPayload command = *read;
  if (command.command == COMMAND_REPEATER_FORWARD_DATA) {
    const std::optional<RfForwarded> inner = ReadForwarded(command.data);
    // A wrapper that cannot be read could hide anything.
    if (!inner) return OffsetIn(payload, command.data);
    // The cut then falls after the inner code: through one repeater at payload byte 7, after the
    // wrapper code, the hop byte, the final address and the inner code.
    command.command = inner->command;
    command.data = inner->data;
  }
  Remember(packet, command.command, command.data);
  return CommandHides(command.command, command.data) ? OffsetIn(payload, command.data)
                                                     : payload.size();
}

bool RadioLogFormatter::CommandHides(std::uint8_t command,
                                     std::span<const std::uint8_t> data) const {
  // Bytes past the data read as 0, so a SET_CONFIGURATION too short to name its item is not taken
  // for the password item.
  const RfDataReader in(data);
  switch (command) {
    case COMMAND_TAKE_CONTROL:
    case COMMAND_SEARCH_FOR_NEW_PRODUCT:
    case COMMAND_RESET_PASSWORD:
    case INTERNET_GET_FILES:
    case COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE:
      return true;
    case COMMAND_SET_CONFIGURATION:
      return in.U8(1) == kPasswordItem;  // [handle][item][value]
    case COMMAND_GET_CONFIGURATION:
      return in.U8(0) == kPasswordItem;
    default:
      return false;
  }
}

bool RadioLogFormatter::ReplyHides(const RadioLogPacket& packet, std::uint8_t command,
                                   std::span<const std::uint8_t> data) const {
  // asked is nullptr when the request was never formatted or its ring entry was taken by a later
  // one; for both judged commands such an answer stays hidden.
  const Request* asked = Asked(packet, command);
  switch (command) {
    case COMMAND_FILE_IO_READ_FILE:
      return true;
    case COMMAND_GET_PRODUCT_INFORMATION:
      // Only pages 0 and 2 hold nothing secret.
      return asked == nullptr || (asked->item != 0 && asked->item != 2);
    case COMMAND_GET_CONFIGURATION:
      // The answer's own first byte is its item, so it is checked as well as the item that was
      // asked for.
      return asked == nullptr || asked->item == kPasswordItem ||
             RfDataReader(data).U8(0) == kPasswordItem;
    default:
      return false;
  }
}

void RadioLogFormatter::Remember(const RadioLogPacket& packet, std::uint8_t command,
                                 std::span<const std::uint8_t> data) {
  if (command != COMMAND_GET_PRODUCT_INFORMATION && command != COMMAND_GET_CONFIGURATION) return;
  // An empty request gets kNoItem, which is neither page 0, page 2 nor kPasswordItem.
  const Request request{true,           packet.direction,
                        PeerOf(packet), packet.sequence,
                        command,        data.empty() ? kNoItem : data[0]};
  // Retransmissions carry the same sequence number: one entry each.
  for (Request& known : requests_) {
    if (known.used && known.direction == request.direction && known.peer == request.peer &&
        known.sequence == request.sequence && known.command == request.command) {
      known = request;
      return;
    }
  }
  // The next ring slot is taken whether used or not; nextRequest_ only advances here, so a
  // replaced retransmission keeps its place.
  requests_[nextRequest_] = request;
  nextRequest_ = (nextRequest_ + 1) % requests_.size();
}

const RadioLogFormatter::Request* RadioLogFormatter::Asked(const RadioLogPacket& reply,
                                                           std::uint8_t command) const {
  for (const Request& request : requests_) {
    // The reply travels the other way with the same peer, sequence and command code; the first
    // match in array order wins.
    if (request.used && request.direction != reply.direction && request.peer == PeerOf(reply) &&
        request.sequence == reply.sequence && request.command == command) {
      return &request;
    }
  }
  return nullptr;
}

}  // namespace zk
