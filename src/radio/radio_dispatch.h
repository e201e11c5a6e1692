#pragma once

#include <cstdint>

#include "radio/incoming_commands.h"
#include "radio/radio_client.h"
#include "radio/reply_router.h"

namespace zk {

// Hears that the interface identity became the controller's radio address.
class ControllerAddressListener {
 public:
  virtual ~ControllerAddressListener() = default;
  virtual void ControllerAddressChanged(std::uint32_t address) = 0;
};

// The controller's side of the radio link: replies, route memory and the
// not-responding and PING marks go to the handler of the target kind,
// commands from other devices to the incoming-command table, and a new
// controller address to the listener. Handlers register here at start-up.
class RadioDispatch final : public RadioClient {
 public:
  explicit RadioDispatch(ControllerAddressListener& addressListener)
      : addressListener_(addressListener) {}
  RadioDispatch(const RadioDispatch&) = delete;
  RadioDispatch& operator=(const RadioDispatch&) = delete;

  void RfDispatchReply(const RfCommandSlot& slot) override { Replies.RfDispatchReply(slot); }
  void RfHandleIncomingCommand(const RfIncomingCommand& command, RfEngine& engine) override {
    Incoming.Handle(command, engine);
  }
  RfRouteBytes RfTargetRoutes(std::uint8_t kind, std::uint8_t productIndex) override {
    return Replies.RfTargetRoutes(kind, productIndex);
  }
  void RfMarkNotResponding(std::uint8_t kind, std::uint32_t address) override {
    Replies.RfMarkNotResponding(kind, address);
  }
  void RfClearPingRegistrations() override { Replies.RfClearPingRegistrations(); }
  void ControllerAddressChanged(std::uint32_t address) override {
    addressListener_.ControllerAddressChanged(address);
  }

  ReplyRouter Replies;
  IncomingCommandTable Incoming;

 private:
  ControllerAddressListener& addressListener_;
};

}  // namespace zk
