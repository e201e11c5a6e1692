#pragma once

#include <array>
#include <cstdint>

#include "radio/rf_types.h"

namespace zk {

// The records of one target kind, as the radio engine sees them: where its
// replies go, where its routes are remembered, who learns that a product went
// silent and that its PING registrations are gone.
class ReplyHandler {
 public:
  virtual ~ReplyHandler() = default;

  // A matched reply; runs while the slot is still active and may queue commands.
  virtual void RfReply(const RfCommandSlot& slot) = 0;
  // Route memory of the record with this product index; none by default.
  virtual RfRouteBytes RfTargetRoutes(std::uint8_t /*productIndex*/) { return {}; }
  // Every transmission of a command to `address` went unanswered.
  virtual void RfMarkNotResponding(std::uint32_t /*address*/) {}
  // The constant-update table was emptied.
  virtual void RfClearPingRegistrations() {}
};

// One handler per target kind. A kind nobody registered drops its replies,
// has no route memory and ignores its not-responding marks.
class ReplyRouter {
 public:
  // A later registration for the same kind replaces the earlier one.
  void Register(RfTargetKind kind, ReplyHandler& handler);

  void RfDispatchReply(const RfCommandSlot& slot) const;
  RfRouteBytes RfTargetRoutes(std::uint8_t kind, std::uint8_t productIndex) const;
  void RfMarkNotResponding(std::uint8_t kind, std::uint32_t address) const;
  // Every registered handler hears it once, even one serving several kinds.
  void RfClearPingRegistrations() const;

 private:
  ReplyHandler* Find(std::uint8_t kind) const;

  // By kind; the kinds are small numbers.
  std::array<ReplyHandler*, kRfCommandStation + 1> handlers_{};
};

}  // namespace zk
