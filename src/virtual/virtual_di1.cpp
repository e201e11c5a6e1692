/*
 * Plays the USB device side of the PC's HID reports. Byte 1 of each output report selects an
 * action: set the channel or address, add packet bytes, transmit, serve a slice of a received
 * packet, or read a memory byte. Each answer goes into reply_ and replyReady_ is raised; the next
 * Read returns that answer once. Packets heard on the air wait in a ring queue. An offset-0 read
 * takes the next one into current_, and later offsets read further slices of that same packet. The
 * faults object is consulted on every Open, Write and Read.
 */
#include "virtual/virtual_di1.h"

#include <algorithm>

#include "core/bytes.h"
#include "radio/di1_reports.h"
#include "radio/usb_radio_interface.h"

namespace zk {

namespace {

// Where each receive read starts in [source 4][sequence][payload]: the PC
// places the offset-57 read at packet byte 63 and the offset-121 read at 122.
std::size_t ReadStart(std::uint8_t offset) {
  // Any other offset starts at itself. Offset 0 starts at byte 0, so the first read returns the
  // source, the sequence and the first 58 payload bytes.
  switch (offset) {
    case 57:
      return 63;
    case 121:
      return 122;
    default:
      return offset;
  }
}

}  // namespace

VirtualDi1::VirtualDi1(std::uint32_t identity, VirtualAir* air) : air_(air) {
  SetIdentity(identity);
  if (air_ != nullptr) air_->Attach(*this);
}

VirtualDi1::~VirtualDi1() {
  // Detach also clears this device as the sender of packets still in flight.
  if (air_ != nullptr) air_->Detach(*this);
}

void VirtualDi1::SetIdentity(std::uint32_t identity) {
  // Kept in the memory image, where a kReadMemory report can read it back one byte at a time.
  PutU32(memory_, kIdentityAt, identity);
}

std::size_t VirtualDi1::InputReportLength() const {
  return faults_->InputReportLength(kReportLength);
}

std::size_t VirtualDi1::OutputReportLength() const {
  return faults_->OutputReportLength(kReportLength);
}

bool VirtualDi1::Open(std::uint16_t vendor, std::uint16_t product) {
  if (!faults_->Plugged() || vendor != UsbRadioInterface::kVendorId ||
      product != UsbRadioInterface::kProductId) {
    return false;
  }
  ++opens;
  ++liveHandles;
  open_ = true;
  // A fresh open discards any answer left unread.
  replyReady_ = false;
  return true;
}

void VirtualDi1::Close() {
  // An unmatched Close never drives the count below zero; the device stays open while any handle
  // remains.
  if (liveHandles > 0) --liveHandles;
  open_ = liveHandles > 0;
}

int VirtualDi1::Write(std::span<const std::uint8_t> report, int /*timeoutMs*/) {
  if (!open_ || !faults_->Plugged()) return -1;
  if (!faults_->WriteCompletes()) return 0;
  // A report shorter than 2 bytes has no type byte, so it is counted as written and otherwise
  // ignored.
  if (report.size() >= 2) HandleReport(report);
  return static_cast<int>(report.size());
}

int VirtualDi1::Read(std::span<std::uint8_t> report, int /*timeoutMs*/) {
  if (!open_ || !faults_->Plugged()) return -1;
  // replyReady_ is cleared only below this line, so a refused read leaves the answer for the next
  // one.
  if (!replyReady_ || !faults_->ReadAnswers()) return 0;
  replyReady_ = false;
  std::fill(report.begin(), report.end(), 0);
  std::copy_n(reply_.begin(), std::min(reply_.size(), report.size()), report.begin());
  // The caller's buffer was zero-filled first. The length returned is the smaller of the buffer
  // size and the claimed input length, then passed through ReadLength.
  const std::size_t length = std::min(report.size(), InputReportLength());
  return faults_->ReadLength(static_cast<int>(length));
}

void VirtualDi1::Record(std::span<const std::uint8_t> report) {
  // When the log is full, the oldest entry is shifted out.
  if (logCount == kLogDepth) {
    std::copy(log.begin() + 1, log.end(), log.begin());
    --logCount;
  }
  std::array<std::uint8_t, 65>& entry = log[logCount++];
  entry = {};
  std::copy_n(report.begin(), std::min(report.size(), entry.size()), entry.begin());
}

void VirtualDi1::HandleReport(std::span<const std::uint8_t> report) {
  // Copying into a fixed 65-byte array lets a short report read as zeros past its end instead of
  // out of bounds.
  std::array<std::uint8_t, 65> r{};
  std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
  const std::uint8_t type = r[1];
  ++reportsOfType[type];
  Record(report);
  switch (type) {
    case di1::kSetChannel:
      channel_ = r[2];
      break;
    case di1::kSetAddress:
      address_ = GetU32(r, 2);
      break;
    case di1::kTransmitContinuation: {
      const std::size_t offset = r[2];
      // Continuations must come before the transmit report, which overwrites the first 57 bytes,
      // sends and clears. Bytes that would pass the end of transmit_ are dropped.
      for (std::size_t i = 0; i < 62 && offset + i < transmit_.size(); ++i) {
        transmit_[offset + i] = r[3 + i];
      }
      break;
    }
    case di1::kTransmit:
      Transmit(r);
      break;
    case di1::kReadReceived:
      ServeReceived(r[2]);
      break;
    case di1::kReadMemory:
      reply_ = {};
      // The address is the little-endian pair r[2], r[3], taken modulo kMemoryBytes; for example
      // 0x2001 reads byte 1.
      reply_[1] = memory_[static_cast<std::size_t>(r[2] | (r[3] << 8)) % kMemoryBytes];
      replyReady_ = true;
      break;
    default:
      break;
  }
}

void VirtualDi1::Transmit(std::span<const std::uint8_t> report) {
  // Layout: [2] total length, [3..6] destination, [7] sequence, [8..64] the first 57 payload
  // bytes. A length over kRfMaxPayload sends nothing, but the buffer is still cleared.
  const std::size_t length = report[2];
  std::copy_n(report.begin() + 8, 57, transmit_.begin());
  if (length <= kRfMaxPayload) {
    AirPacket packet;
    packet.source = address_;
    packet.destination = GetU32(report, 3);
    packet.sequence = report[7];
    packet.channel = channel_;
    packet.length = static_cast<std::uint8_t>(length);
    std::copy_n(transmit_.begin(), length, packet.payload.begin());
    ++transmitted;
    // Both are updated even when no air is attached.
    lastTransmitted = packet;
    if (air_ != nullptr) air_->Transmit(*this, packet);
  }
  // Cleared so the next packet carries no bytes left over from this one's continuations.
  transmit_ = {};
}

void VirtualDi1::ServeReceived(std::uint8_t offset) {
  if (offset == 0) {
    // A packet is served once: the offset-0 read takes it off the queue.
    current_ = {};
    // With the queue empty, current_ stays cleared and the read reports length 0.
    if (queued_ > 0) {
      current_ = queue_[head_];
      head_ = (head_ + 1) % kQueueDepth;
      --queued_;
    }
  }
  reply_ = {};
  // Byte 1 holds the payload length; bytes 2..64 hold 63 bytes taken from the read's start.
  reply_[1] = current_.length;
  const std::size_t start = ReadStart(offset);
  for (std::size_t i = 0; i < 63 && start + i < current_.bytes.size(); ++i) {
    reply_[2 + i] = current_.bytes[start + i];
  }
  replyReady_ = true;
}

bool VirtualDi1::QueueReceived(std::uint32_t source, std::uint8_t sequence,
                               std::span<const std::uint8_t> payload) {
  if (queued_ == kQueueDepth || payload.size() > kRfMaxPayload) return false;
  // The tail slot is (head + queued) mod depth; for example head 14 and 3 queued give slot 1.
  Received& slot = queue_[(head_ + queued_) % kQueueDepth];
  slot = {};
  slot.length = static_cast<std::uint8_t>(payload.size());
  PutU32(slot.bytes, 0, source);
  slot.bytes[4] = sequence;
  std::copy(payload.begin(), payload.end(), slot.bytes.begin() + 5);
  ++queued_;
  return true;
}

void VirtualDi1::AirReceive(const AirPacket& packet) {
  // Like a full dongle, a packet that finds no room is lost.
  QueueReceived(packet.source, packet.sequence, std::span(packet.payload).first(packet.length));
}

}  // namespace zk
