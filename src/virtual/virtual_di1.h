#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "radio/hid_transport.h"
#include "virtual/virtual_air.h"

namespace zk {

// A virtual DI-1: the device side of the HID reports, with a radio on a
// virtual air. It answers at once, so a "wait" never waits. Knobs below
// misbehave on purpose for tests: unplugging, silence, stalls, odd lengths.
class VirtualDi1 final : public HidTransport, public AirRadio {
 public:
  static constexpr std::size_t kMemoryBytes = 0x2000;
  static constexpr std::uint16_t kIdentityAt = 0x1FE0;
  static constexpr std::size_t kQueueDepth = 16;

  explicit VirtualDi1(std::uint32_t identity, VirtualAir* air = nullptr);
  ~VirtualDi1() override;
  VirtualDi1(const VirtualDi1&) = delete;
  VirtualDi1& operator=(const VirtualDi1&) = delete;

  void SetIdentity(std::uint32_t identity);

  // HidTransport, the PC's view.
  bool Open(std::uint16_t vendorId, std::uint16_t productId) override;
  void Close() override;
  std::size_t InputReportLength() const override { return inputLength; }
  std::size_t OutputReportLength() const override { return outputLength; }
  int Write(std::span<const std::uint8_t> report, int timeoutMs) override;
  int Read(std::span<std::uint8_t> report, int timeoutMs) override;

  // AirRadio.
  std::uint32_t AirAddress() const override { return address_; }
  std::uint8_t AirChannel() const override { return channel_; }
  void AirReceive(const AirPacket& packet) override;

  // What the device holds.
  std::uint32_t RadioAddress() const { return address_; }
  std::uint8_t Channel() const { return channel_; }
  std::size_t QueuedPackets() const { return queued_; }
  // Places a received packet as if it came over the air (tests).
  bool QueueReceived(std::uint32_t source, std::uint8_t sequence,
                     std::span<const std::uint8_t> payload);

  // The device's own ids, and report lengths from its capabilities.
  std::uint16_t vendorId = 0x04D8;
  std::uint16_t productId = 0xF321;
  std::size_t inputLength = 65;
  std::size_t outputLength = 65;

  // Misbehaviour.
  bool plugged = true;
  bool silent = false;       // reads never answer
  bool stallWrites = false;  // writes never complete
  int failReadAfter = -1;    // reads after this many succeed time out (-1 never)
  bool shortReads = false;   // input reports arrive one byte short

  // Observation.
  int liveHandles = 0;
  int opens = 0;
  std::array<int, 256> reportsOfType{};
  // The latest output reports as written, oldest first (capped).
  static constexpr std::size_t kLogDepth = 8;
  std::array<std::array<std::uint8_t, 65>, kLogDepth> log{};
  std::size_t logCount = 0;
  std::uint64_t transmitted = 0;
  AirPacket lastTransmitted{};

 private:
  void HandleReport(std::span<const std::uint8_t> report);
  void ServeReceived(std::uint8_t offset);
  void Transmit(std::span<const std::uint8_t> report);
  void Record(std::span<const std::uint8_t> report);

  VirtualAir* air_;
  std::array<std::uint8_t, kMemoryBytes> memory_{};
  std::uint32_t address_ = 0;
  std::uint8_t channel_ = 0;
  bool open_ = false;
  int readsServed_ = 0;

  // The packet being put together from continuation reports.
  std::array<std::uint8_t, kRfMaxPayload> transmit_{};

  // Received packets as [source 4][sequence][payload], waiting to be read.
  struct Received {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 5 + kRfMaxPayload> bytes{};
  };
  std::array<Received, kQueueDepth> queue_{};
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
  // The packet the last offset-0 read took off the queue.
  Received current_{};

  // The one input report waiting for the PC's read.
  std::array<std::uint8_t, 65> reply_{};
  bool replyReady_ = false;
};

}  // namespace zk
