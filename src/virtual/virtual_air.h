#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "radio/rf_types.h"

namespace zk {

// One radio packet in the air.
struct AirPacket {
  std::uint32_t source = 0;
  std::uint32_t destination = 0;
  std::uint8_t sequence = 0;
  std::uint8_t channel = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, kRfMaxPayload> payload{};
};

// Anything with an antenna: a virtual DI-1 or a simulated product.
class AirRadio {
 public:
  virtual ~AirRadio() = default;
  virtual std::uint32_t AirAddress() const = 0;
  virtual std::uint8_t AirChannel() const = 0;
  // A packet for this radio's address (or broadcast) on its channel.
  virtual void AirReceive(const AirPacket& packet) = 0;
};

// How badly the air treats packets, decided per packet by a seeded generator
// so that every run with the same seed is the same.
struct AirConditions {
  unsigned dropPercent = 0;
  unsigned duplicatePercent = 0;
  std::uint32_t maxDelayMs = 0;  // each copy arrives 0..maxDelayMs late
};

// An in-process radio medium. Time is the controllers' clock: the driver
// advances it, and packets arrive only in Advance, never during Transmit, so a
// radio that answers from AirReceive cannot recurse.
class VirtualAir {
 public:
  static constexpr std::size_t kMaxRadios = 32;
  static constexpr std::size_t kMaxInFlight = 256;
  static constexpr std::size_t kMaxOutOfRange = kMaxRadios * (kMaxRadios - 1) / 2;

  explicit VirtualAir(std::uint64_t seed = 1) : random_(seed) {}
  VirtualAir(const VirtualAir&) = delete;
  VirtualAir& operator=(const VirtualAir&) = delete;

  bool Attach(AirRadio& radio);
  void Detach(AirRadio& radio);
  void SetConditions(const AirConditions& conditions) { conditions_ = conditions; }
  // Radios hear every other radio unless their addresses are set out of each
  // other's range, which works both ways: a repeater test places a product
  // beyond the controller's reach but within a repeater's. False when the
  // air holds no more pairs.
  bool SetOutOfRange(std::uint32_t a, std::uint32_t b, bool outOfRange = true);
  bool InRange(std::uint32_t a, std::uint32_t b) const;

  // The sender never hears its own packet.
  void Transmit(const AirRadio& sender, const AirPacket& packet);
  void Advance(std::uint32_t elapsedMs);
  std::uint64_t Now() const { return now_; }

  struct Counters {
    std::uint64_t sent = 0;
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t delivered = 0;
    std::uint64_t overflowed = 0;  // more packets in flight than the air holds
  };
  const Counters& Stats() const { return counters_; }

 private:
  struct InFlight {
    AirPacket packet;
    const AirRadio* sender = nullptr;
    std::uint64_t due = 0;
  };
  // splitmix64: small, seedable, and the same on every platform.
  std::uint64_t Next();
  unsigned Percent() { return static_cast<unsigned>(Next() % 100); }
  void Enqueue(const AirRadio& sender, const AirPacket& packet);
  void Deliver(const InFlight& flight);

  struct Pair {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    bool operator==(const Pair&) const = default;
  };
  static Pair Ordered(std::uint32_t a, std::uint32_t b) { return a < b ? Pair{a, b} : Pair{b, a}; }

  std::array<AirRadio*, kMaxRadios> radios_{};
  std::array<Pair, kMaxOutOfRange> outOfRange_{};
  std::size_t outOfRangeCount_ = 0;
  std::array<InFlight, kMaxInFlight> inFlight_{};
  std::size_t inFlightCount_ = 0;
  AirConditions conditions_{};
  std::uint64_t random_;
  std::uint64_t now_ = 0;
  Counters counters_{};
};

}  // namespace zk
