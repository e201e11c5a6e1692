#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "virtual/layout_file.h"
#include "virtual/virtual_di1.h"
#include "virtual/virtual_world.h"

namespace zk {

// The layout's air conditions, range pairs and products, placed in `world`.
void PlaceLayout(VirtualWorld& world, const LayoutDescription& layout);

// A layout file brought to life for a controller that runs outside the
// world (the window and the headless driver run their controller's passes
// themselves): the world holds the layout's air and products, and the
// controller plugs in the layout's DI-1 as its HID device.
class VirtualLayout {
 public:
  explicit VirtualLayout(const LayoutDescription& layout);
  VirtualLayout(const VirtualLayout&) = delete;
  VirtualLayout& operator=(const VirtualLayout&) = delete;

  VirtualDi1& Di1() { return di1_; }
  VirtualWorld& World() { return world_; }

  // Runs once before each of the controller's main-loop passes. The world's
  // clock moves by a pass's 391/156 ms as the controller's does, so the two
  // read the same time and the products answer on the controller's clock.
  void Step() { world_.Step(); }

  // {"timeMs": the clock, "products": every product's state}.
  nlohmann::json State() const;

 private:
  // The world holds the air: it goes after the DI-1 on it.
  VirtualWorld world_;
  VirtualDi1 di1_;
};

}  // namespace zk
