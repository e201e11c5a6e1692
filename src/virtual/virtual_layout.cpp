/*
 * Turns a layout description into a running world: the constructor seeds the world and puts the
 * layout's DI-1 on its air, and PlaceLayout then sets the air's conditions and range pairs and
 * adds each product.
 */
#include "virtual/virtual_layout.h"

#include <nlohmann/json.hpp>

namespace zk {

void PlaceLayout(VirtualWorld& world, const LayoutDescription& layout) {
  VirtualAir& air = world.Air();
  air.SetConditions(layout.air);
  for (const auto& [a, b] : layout.outOfRange) air.SetOutOfRange(a, b);
  for (const ProductDescription& product : layout.products) world.AddProduct(product);
}

VirtualLayout::VirtualLayout(const LayoutDescription& layout)
    : world_(layout.seed), di1_(layout.di1Address, &world_.Air()) {
  PlaceLayout(world_, layout);
}

nlohmann::json VirtualLayout::State() const {
  return {{"timeMs", world_.Now()}, {"products", world_.ProductStates()}};
}

}  // namespace zk
