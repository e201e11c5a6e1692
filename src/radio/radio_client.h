#pragma once

#include <cstdint>

#include "radio/rf_types.h"

namespace zk {

class RfEngine;

// What the radio layer needs from the rest of the controller: the records of
// the products it talks to and the handlers of their replies. Every member has
// a do-nothing body, so a bare link (tests, tools) needs to give only what it
// uses.
class RadioClient {
 public:
  virtual ~RadioClient() = default;

  // The one dispatch of a matched reply by the slot's RfTargetKind. Runs while
  // the slot is still active; it may queue new commands.
  virtual void RfDispatchReply(const RfCommandSlot& /*slot*/) {}
  // A command another device sent to this controller; the engine carries the
  // answer.
  virtual void RfHandleIncomingCommand(const RfIncomingCommand& /*command*/, RfEngine&) {}
  // Route memory of the target record for this kind and product index
  // (locomotive slot productIndex, slot 0 for 24 and above). Kind 4 may give
  // its Route as lastGoodRoute for reading; the engine writes kinds 1, 2, 6 only.
  virtual RfRouteBytes RfTargetRoutes(std::uint8_t /*kind*/, std::uint8_t /*productIndex*/) {
    return {};
  }
  // All transmissions of a command failed: clear the target's Responding.
  virtual void RfMarkNotResponding(std::uint8_t /*kind*/, std::uint32_t /*address*/) {}
  // The constant-update table was emptied: clear PingRegistered and
  // StatusPollActive, which record a registered PING.
  virtual void RfClearPingRegistrations() {}
  // The interface identity became the controller's radio address (at the
  // first open of the run; a reconnect keeps the address set then).
  virtual void ControllerAddressChanged(std::uint32_t /*address*/) {}
};

// Receives the diagnostic lines of the radio layer; nothing is traced unless a
// sink is set.
class RfTraceSink {
 public:
  virtual ~RfTraceSink() = default;
  virtual void RfTraceLine(const char* line) = 0;
};

}  // namespace zk
