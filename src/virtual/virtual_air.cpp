/*
 * Holds a fixed table of attached radios, a list of address pairs set out of range, and a queue of
 * packets in flight. Transmit draws from the seeded generator to decide, per packet, whether it is
 * dropped or duplicated. Enqueue gives each copy a due time. Advance moves the clock and delivers
 * every due copy to each other radio on the packet's channel, addressed by it and in range of its
 * source. All timing follows the one clock that Advance moves.
 */
#include "virtual/virtual_air.h"

#include <algorithm>

namespace zk {

// Attaching a radio twice keeps one slot; false only when all kMaxRadios slots are taken.
bool VirtualAir::Attach(AirRadio& radio) {
  for (AirRadio*& place : radios_) {
    if (place == &radio) return true;
  }
  for (AirRadio*& place : radios_) {
    if (place == nullptr) {
      place = &radio;
      return true;
    }
  }
  return false;
}

void VirtualAir::Detach(AirRadio& radio) {
  for (AirRadio*& place : radios_) {
    if (place == &radio) place = nullptr;
  }
  // Its packets may still be in the air; they must not name a dead sender.
  for (std::size_t i = 0; i < inFlightCount_; ++i) {
    if (inFlight_[i].sender == &radio) inFlight_[i].sender = nullptr;
  }
}

bool VirtualAir::SetOutOfRange(std::uint32_t a, std::uint32_t b, bool outOfRange) {
  const Pair pair = Ordered(a, b);
  const auto end = outOfRange_.begin() + static_cast<std::ptrdiff_t>(outOfRangeCount_);
  const auto found = std::find(outOfRange_.begin(), end, pair);
  if (!outOfRange) {
    if (found != end) {
      *found = *(end - 1);
      --outOfRangeCount_;
    }
    // Clearing a pair that was never set still succeeds.
    return true;
  }
  // A pair already set uses no second slot.
  if (found != end) return true;
  if (outOfRangeCount_ == kMaxOutOfRange) return false;
  outOfRange_[outOfRangeCount_++] = pair;
  return true;
}

bool VirtualAir::InRange(std::uint32_t a, std::uint32_t b) const {
  const Pair pair = Ordered(a, b);
  for (std::size_t i = 0; i < outOfRangeCount_; ++i) {
    if (outOfRange_[i] == pair) return false;
  }
  return true;
}

std::uint64_t VirtualAir::Next() {
  std::uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void VirtualAir::Enqueue(const AirRadio& sender, const AirPacket& packet) {
  if (inFlightCount_ >= kMaxInFlight) {
    ++counters_.overflowed;
    return;
  }
  // With maxDelayMs 30 the delay is Next() % 31, that is 0..30 ms. At 0 no number is drawn, so
  // enabling a delay shifts every later drop and duplicate decision.
  const std::uint32_t delay =
      conditions_.maxDelayMs == 0
          ? 0
          : static_cast<std::uint32_t>(Next() % (conditions_.maxDelayMs + 1));
  inFlight_[inFlightCount_++] = {packet, &sender, now_ + delay};
}

void VirtualAir::Transmit(const AirRadio& sender, const AirPacket& packet) {
  ++counters_.sent;
  // Percent gives 0..99, so dropPercent 100 drops every packet and 0 drops none; a dropped packet
  // still counts as sent.
  if (Percent() < conditions_.dropPercent) {
    ++counters_.dropped;
    return;
  }
  Enqueue(sender, packet);
  if (Percent() < conditions_.duplicatePercent) {
    ++counters_.duplicated;
    Enqueue(sender, packet);
  }
}

void VirtualAir::Deliver(const InFlight& flight) {
  const AirPacket& packet = flight.packet;
  for (AirRadio* radio : radios_) {
    // The channel is compared at delivery time, so a radio that changed channel after the send
    // misses the packet.
    if (radio == nullptr || radio == flight.sender || radio->AirChannel() != packet.channel) {
      continue;
    }
    if (packet.destination != kRfBroadcastAddress && packet.destination != radio->AirAddress()) {
      continue;
    }
    // Range is checked between the packet's source address and the receiver, not by sender
    // identity.
    if (!InRange(packet.source, radio->AirAddress())) continue;
    ++counters_.delivered;
    radio->AirReceive(packet);
  }
}

void VirtualAir::Advance(std::uint32_t elapsedMs) {
  now_ += elapsedMs;
  // Only what was in the air before this step arrives now; answers sent from
  // AirReceive wait for the next step. Delivery keeps the sending order.
  const std::size_t present = inFlightCount_;
  std::size_t kept = 0;
  std::array<bool, kMaxInFlight> due{};
  for (std::size_t i = 0; i < present; ++i) due[i] = inFlight_[i].due <= now_;
  for (std::size_t i = 0; i < present; ++i) {
    if (due[i]) Deliver(inFlight_[i]);
  }
  // Indices at or past `present` were appended during delivery and are always kept, behind the
  // older undelivered packets. Example: with 3 present, index 1 due and one answer appended at 3,
  // the queue becomes 0, 2, 3.
  for (std::size_t i = 0; i < inFlightCount_; ++i) {
    if (i < present && due[i]) continue;
    inFlight_[kept++] = inFlight_[i];
  }
  inFlightCount_ = kept;
}

}  // namespace zk
