#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "radio/hid_transport.h"
#include "virtual/virtual_air.h"

namespace zk {

// What a DI-1 can do wrong, asked by the virtual DI-1 at each exchange. A
// healthy device needs none; tests supply one to unplug it, silence it or
// make it claim odd report lengths.
class Di1Faults {
 public:
  virtual ~Di1Faults() = default;
  virtual bool Plugged() { return true; }
  // Report lengths the device's capabilities claim, from the true ones.
  virtual std::size_t InputReportLength(std::size_t length) { return length; }
  virtual std::size_t OutputReportLength(std::size_t length) { return length; }
  // False: the write never completes.
  virtual bool WriteCompletes() { return true; }
  // Asked when an answer is waiting; false: the read times out and the
  // answer stays.
  virtual bool ReadAnswers() { return true; }
  // Bytes an answered read returns, from the true count.
  virtual int ReadLength(int length) { return length; }
};

// A virtual DI-1: the device side of the HID reports, with a radio on a
// virtual air. It answers at once, so a "wait" never waits.
class VirtualDi1 final : public HidTransport, public AirRadio {
 public:
  static constexpr std::size_t kMemoryBytes = 0x2000;
  static constexpr std::uint16_t kIdentityAt = 0x1FE0;
  static constexpr std::size_t kQueueDepth = 16;
  static constexpr std::size_t kReportLength = 65;

  explicit VirtualDi1(std::uint32_t identity, VirtualAir* air = nullptr);
  ~VirtualDi1() override;
  VirtualDi1(const VirtualDi1&) = delete;
  VirtualDi1& operator=(const VirtualDi1&) = delete;

  void SetIdentity(std::uint32_t identity);
  // Null for a healthy device; the faults must outlive their use here.
  void SetFaults(Di1Faults* faults) { faults_ = faults != nullptr ? faults : &healthy_; }

  // HidTransport, the PC's view.
  bool Open(std::uint16_t vendorId, std::uint16_t productId) override;
  void Close() override;
  std::size_t InputReportLength() const override;
  std::size_t OutputReportLength() const override;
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
  Di1Faults healthy_;
  Di1Faults* faults_ = &healthy_;
  std::array<std::uint8_t, kMemoryBytes> memory_{};
  std::uint32_t address_ = 0;
  std::uint8_t channel_ = 0;
  bool open_ = false;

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
