#pragma once

#include <cstdint>

#include "products/product_list.h"

namespace zk {

// Taking and giving back control of products, the locomotive slots and the
// links between locomotives; the knob drives the selected slot's speed.
class ProductControl {
 public:
  // Once per main-loop pass, before the touch and the page poll.
  void ProductControlStep();
  // The knob binding stored a new speed into the selected slot.
  void SpeedChanged();
  // The product list dropped this product: a slot holding it is let go.
  void FreeLocomotiveSlot(ProductAddress address);
  // A page that may hold the selected locomotive was left.
  void LeaveLocomotivePages();
  // "Release All" on the main page, and the tools page's cleared active list.
  void ReleasePingRegistrations();
  void ReleaseAll();
  // Another controller has taken this product over (its RELEASE_CONTROL).
  void ProductTakenOver(ProductAddress address);
  // Another controller's stop all: 1 power off, 0 zero speed.
  void RemoteStopAll(std::uint8_t stopType);
};

}  // namespace zk
