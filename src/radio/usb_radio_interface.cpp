/*
 * Drives the radio interface over a HID transport, each request going out as one report whose byte
 * 1 is the report type and whose payload follows. Open finds the device, checks its report
 * lengths, reads a four-byte identity through four memory reads, then programs the address and
 * channel, and those writes decide present_. UsbWriteData splits a packet into a main report and
 * up to two continuations, and ReadPacket rebuilds one from up to three reads. A failed send or
 * read clears present_ through NoteFailure, after which UsbReadData retries Open now and then and
 * keeps the window indicator in step.
 */
#include "radio/usb_radio_interface.h"

#include <algorithm>

#include "core/bytes.h"
#include "radio/di1_reports.h"

namespace zk {

namespace {

constexpr std::size_t kFirstPart = 57;    // payload bytes in the type 0x05 report
constexpr std::size_t kSecondPart = 119;  // payload bytes up to the second continuation
// Report bytes after the offset byte, so a continuation at offset 57 carries payload bytes 57 to
// 118.
constexpr std::size_t kContinuationBytes = 62;

}  // namespace

UsbRadioInterface::UsbRadioInterface(HidTransport& transport, Host& host, RadioClient& client)
    : transport_(transport), host_(host), client_(client) {}

void UsbRadioInterface::UsbOpenInterface() {
  // Clearing shown_ lets the next UpdateIndicator show the newly opened interface with one
  // repaint.
  if (open_) return;
  shown_ = false;
  Open(false);
}

void UsbRadioInterface::CloseDevice() {
  if (open_) transport_.Close();
  open_ = false;
}

bool UsbRadioInterface::Open(bool reconnect) {
  // A previous attempt may have left the device open; never hold two handles.
  CloseDevice();
  present_ = false;
  if (!transport_.Open(kVendorId, kProductId)) return false;
  open_ = true;

  inputLength_ = transport_.InputReportLength();
  outputLength_ = transport_.OutputReportLength();
  // Reports are written and read at the lengths the device states, so these are checked before any
  // buffer of kMaxReportLength is used: an input report needs its id plus one byte, an output
  // report its id, type and one payload byte.
  if (inputLength_ < 2 || inputLength_ > kMaxReportLength || outputLength_ < 3 ||
      outputLength_ > kMaxReportLength) {
    CloseDevice();
    return false;
  }

  std::uint32_t identity = 0;
  for (std::uint8_t j = 0; j < 4; ++j) {
    std::array<std::uint8_t, 64> buffer{};
    buffer[0] = static_cast<std::uint8_t>(0xE0 + j);
    buffer[1] = 0x1F;
    // A failed read would leave the request bytes as the identity.
    if (!UsbExchangeReport(di1::kReadMemory, buffer)) {
      CloseDevice();
      return false;
    }
    // Each reply's first byte is one byte of the identity, lowest first: the reply to request j
    // lands in bits 8*j to 8*j+7.
    identity |= static_cast<std::uint32_t>(buffer[0]) << (8 * j);
  }
  // The first open of the run makes the identity our address. A reconnect
  // programs that address again, whatever identity the interface has now:
  // products we control know it, and TAKE_CONTROL must name an address the
  // interface listens on.
  if (!reconnect || !addressSet_) {
    lastSetAddress_ = identity;
    addressSet_ = true;
    controllerAddress_ = identity;
    client_.ControllerAddressChanged(identity);
  }
  std::array<std::uint8_t, 63> address{};
  PutU32(address, 0, lastSetAddress_);
  present_ = UsbSendReport(di1::kSetAddress, address);
  // UsbSetChannel stores its own result over present_, so both the address and the channel write
  // must succeed or the device is closed again.
  if (present_) UsbSetChannel(ControllerChannel);
  if (!present_) CloseDevice();
  return present_;
}

bool UsbRadioInterface::WriteReport(std::uint8_t type, std::span<const std::uint8_t> payload,
                                    int waitMs) {
  if (!open_) return false;
  // The zero fill keeps byte 0, the report id, at zero and pads a short payload; payload past 63
  // bytes is dropped.
  std::fill(out_.begin(), out_.end(), 0);
  out_[1] = type;
  std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 63), out_.begin() + 2);
  const int written = transport_.Write(std::span(out_).first(outputLength_), waitMs);
  return written == static_cast<int>(outputLength_);
}

bool UsbRadioInterface::UsbSendReport(std::uint8_t type,
                                      std::span<const std::uint8_t, 63> payload) {
  return WriteReport(type, payload, kWriteWaitMs);
}

bool UsbRadioInterface::UsbExchangeReport(std::uint8_t type, std::span<std::uint8_t, 64> buffer) {
  if (!WriteReport(type, std::span(buffer).first<63>(), kExchangeWaitMs)) return false;
  std::fill(in_.begin(), in_.end(), 0);
  const int got = transport_.Read(std::span(in_).first(inputLength_), kExchangeWaitMs);
  if (got != static_cast<int>(inputLength_)) return false;
  // The request bytes must never pass for a reply, so the reply replaces them whole.
  std::fill(buffer.begin(), buffer.end(), 0);
  // Byte 0 of the input report is its id and is skipped, so buffer[0] holds the first reply byte.
  std::copy_n(in_.begin() + 1, std::min<std::size_t>(inputLength_ - 1, buffer.size()),
              buffer.begin());
  return true;
}

void UsbRadioInterface::UsbSetChannel(std::uint8_t channel) {
  std::array<std::uint8_t, 63> payload{};
  payload[0] = channel;
  present_ = UsbSendReport(di1::kSetChannel, payload);
}

void UsbRadioInterface::NoteFailure(const char* text) {
  present_ = false;
  // Only the first failure of the run is kept and traced; every later one still clears present_.
  if (failureNoted_[0] != '\0') return;
  failureNoted_ = text;
  if (trace_ != nullptr) trace_->RfTraceLine(text);
}

void UsbRadioInterface::UsbWriteData(std::uint32_t address, std::uint8_t sequence,
                                     std::span<const std::uint8_t> payload) {
  if (!present_) return;
  const std::size_t length = payload.size();
  if (length > kRfMaxPayload) {
    host_.ShowMessageBox("Message", "RF Transmit Data too long.");
    return;
  }
  if (log_ != nullptr) {
    log_->RadioPacket(
        {passMs_, RadioDirection::Sent, controllerAddress_, address, sequence, payload});
  }
  // Continuation reports first, highest offset first; each carries only
  // payload bytes, the rest of the report is zero.
  auto continuation = [&](std::size_t offset, std::size_t end) {
    std::array<std::uint8_t, 63> report{};
    report[0] = static_cast<std::uint8_t>(offset);
    const std::size_t stop = std::min({end, length, offset + kContinuationBytes});
    std::copy(payload.begin() + offset, payload.begin() + stop, report.begin() + 1);
    if (!UsbSendReport(di1::kTransmitContinuation, report)) NoteFailure("UsbWriteData() failed");
  };
  if (length >= 120) continuation(kSecondPart, kRfMaxPayload);
  if (length >= 58) continuation(kFirstPart, kSecondPart);

  // The main report carries the length, the address at bytes 1 to 4, the sequence and the first 57
  // payload bytes; a 100-byte payload sends one continuation at offset 57 with bytes 57 to 99
  // before it.
  std::array<std::uint8_t, 63> report{};
  report[0] = static_cast<std::uint8_t>(length);
  PutU32(report, 1, address);
  report[5] = sequence;
  std::copy_n(payload.begin(), std::min(length, kFirstPart), report.begin() + 6);
  if (!UsbSendReport(di1::kTransmit, report)) NoteFailure("UsbWriteData() failed");
}

bool UsbRadioInterface::ReadPacket(RfReceivedPacket& packet) {
  std::array<std::uint8_t, 64> reply{};
  if (!UsbExchangeReport(di1::kReadReceived, reply)) {
    NoteFailure("UsbReadData() failed");
    return false;
  }
  // The first reply byte is the received length, zero when nothing waits; the 63 bytes after it
  // start packet_, with the source at 0 to 3, the sequence at 4 and the payload from 5.
  const std::size_t length = reply[0];
  if (length == 0) return false;

  std::fill(packet_.begin(), packet_.end(), 0);
  std::copy_n(reply.begin() + 1, 63, packet_.begin());
  // A length of 58 or more takes a second read filling packet_ bytes 63 to 125, and 122 or more a
  // third whose first six bytes go to 122 to 127.
  if (length >= 58) {
    reply = {};
    reply[0] = 57;
    if (!UsbExchangeReport(di1::kReadReceived, reply)) {
      NoteFailure("UsbReadData() failed");
      return false;
    }
    std::copy_n(reply.begin() + 1, 63, packet_.begin() + 63);
    if (length >= 122) {
      reply = {};
      reply[0] = 121;
      if (!UsbExchangeReport(di1::kReadReceived, reply)) {
        NoteFailure("UsbReadData() failed");
        return false;
      }
      std::copy_n(reply.begin() + 1, 6, packet_.begin() + 122);
    }
  }
  // An over-long length is refused only after its reads, and `packet` is left unchanged.
  if (length > kRfMaxPayload) return false;
  packet.source = GetU32(packet_, 0);
  packet.sequence = packet_[4];
  std::copy_n(packet_.begin() + 5, kRfMaxPayload, packet.payload.begin());
  packet.length = static_cast<std::uint8_t>(length);
  return true;
}

bool UsbRadioInterface::ReconnectDue(std::uint64_t nowMs) const {
  // The first attempt is due at once, later ones every kReconnectIntervalMs.
  return !attempted_ || nowMs - lastAttemptMs_ >= kReconnectIntervalMs;
}

void UsbRadioInterface::UsbReadData(std::uint64_t nowMs) {
  passMs_ = nowMs;
  // An absent device costs a full enumeration: try again only now and then.
  if (!present_ && ReconnectDue(nowMs)) {
    attempted_ = true;
    lastAttemptMs_ = nowMs;
    Open(true);
  }
  if (present_ && ReadPacket(received_)) {
    if (log_ != nullptr) {
      log_->RadioPacket({nowMs, RadioDirection::Received, received_.source, controllerAddress_,
                         received_.sequence, std::span(received_.payload).first(received_.length)});
    }
    if (sink_ != nullptr) sink_->RfParseReceivedPacket(received_);
  }
  UpdateIndicator();
}

void UsbRadioInterface::UpdateIndicator() {
  // Losing the interface also closes the handle, so the next reconnect starts from a fresh open; a
  // repaint is asked for only when the state changes.
  if (shown_ && !present_) {
    CloseDevice();
    shown_ = false;
    host_.RequestWindowRepaint();
  } else if (!shown_ && present_) {
    shown_ = true;
    host_.RequestWindowRepaint();
  }
}

}  // namespace zk
