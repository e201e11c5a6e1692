/*
 * Tracks which controller holds a product and under which handle. Take records a new holder and
 * handle; Command and Ping check later packets and refresh the last contact time through Touch;
 * Restart drops the holder. The handle counter and the last contact time both survive Restart.
 */
#include "virtual/simulated_control.h"

namespace zk {

SimulatedControl::Grant SimulatedControl::Take(std::uint32_t controller, std::uint64_t now,
                                               std::uint32_t via) {
  Grant grant;
  grant.previous = Controller(now);
  // The counter wraps from 255 to 0 and then skips to 1, so 0 is never issued.
  if (++counter_ == 0) counter_ = 1;
  grant.handle = counter_;
  held_ = true;
  controller_ = controller;
  // A direct command counts as coming via the controller itself.
  via_ = via == kNobody ? controller : via;
  handle_ = counter_;
  lastContact_ = now;
  return grant;
}

SimulatedControl::Check SimulatedControl::Command(std::uint8_t handle, std::uint32_t source,
                                                  std::uint64_t now) {
  if (!held_) return Check::NoController;
  if (handle != handle_) return Check::NotController;
  Touch(source, now);
  return Check::Accepted;
}

bool SimulatedControl::Ping(std::uint32_t source, std::uint64_t now) {
  if (!held_) return false;
  Touch(source, now);
  return true;
}

void SimulatedControl::Restart() {
  held_ = false;
  controller_ = kNobody;
  via_ = kNobody;
  handle_ = 0;
}

std::uint32_t SimulatedControl::Controller(std::uint64_t now) const {
  // Stops naming a controller once it has been silent for more than kContactMs. With the last
  // contact at 1000, now = 6000 still names it, while 6001 gives kNobody.
  if (!held_ || now - lastContact_ > kContactMs) return kNobody;
  return controller_;
}

// Only the controller itself keeps the contact; a lead passing the speed to
// its followers does not.
void SimulatedControl::Touch(std::uint32_t source, std::uint64_t now) {
  if (source == controller_ || source == via_) lastContact_ = now;
}

}  // namespace zk
