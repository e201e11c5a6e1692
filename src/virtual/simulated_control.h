#pragma once

#include <cstdint>

#include "radio/rf_types.h"

namespace zk {

// The control handshake as a controllable product keeps it: which
// controller holds it with which handle, and whether that controller is
// still in touch.
//
// A handle stays valid until another take control succeeds or the product
// restarts; nothing revokes it on a timeout, since the controller stops its
// PINGs whenever it runs a file transfer. A controller silent for
// kContactMs is only no longer named as the previous one, so the next
// controller sends it no release.
class SimulatedControl {
 public:
  static constexpr std::uint64_t kContactMs = 5000;
  static constexpr std::uint32_t kNobody = kRfBroadcastAddress;

  // What a command carrying a handle may do.
  enum class Check : std::uint8_t {
    Accepted,
    // Another controller holds the product now: NAK [0].
    NotController,
    // No controller since the product started: NAK [1].
    NoController,
  };

  struct Grant {
    std::uint32_t previous = kNobody;  // the controller to name in the answer
    std::uint8_t handle = 0;
  };

  // A take control succeeded: a new handle, never 0, from a counter that
  // survives restarts so that no stale handle comes back soon. `via` is the
  // address the command came from: the controller itself, or the repeater
  // that relayed it, whose packets then keep the contact too.
  Grant Take(std::uint32_t controller, std::uint64_t now, std::uint32_t via = kNobody);
  Check Command(std::uint8_t handle, std::uint32_t source, std::uint64_t now);
  // A PING from `source`: does the product have a controller at all?
  bool Ping(std::uint32_t source, std::uint64_t now);
  // Power cycle: no controller, no handle.
  void Restart();

  bool HasController() const { return held_; }
  // The controller still in touch, or kNobody.
  std::uint32_t Controller(std::uint64_t now) const;
  std::uint8_t Handle() const { return handle_; }

 private:
  void Touch(std::uint32_t source, std::uint64_t now);

  bool held_ = false;
  std::uint32_t controller_ = kNobody;
  std::uint32_t via_ = kNobody;
  std::uint8_t handle_ = 0;
  std::uint8_t counter_ = 0;
  std::uint64_t lastContact_ = 0;
};

}  // namespace zk
