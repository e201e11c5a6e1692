/*
 * Builds the simulated product for one layout entry. A model equal to the standalone repeater's
 * model wins over the entry's kind. Otherwise the kind picks the simulated class, and any other
 * kind gets a product that answers nothing but reports its kind, model and name in its state. Each
 * product built through the switch has its repeating set from the entry's repeater capability bit.
 */
#include "virtual/product_factory.h"

#include <nlohmann/json.hpp>

#include "products/product_list.h"
#include "virtual/simulated_accessory.h"
#include "virtual/simulated_dcc_station.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/simulated_power_supply.h"
#include "virtual/simulated_repeater.h"

namespace zk {

namespace {

class SilentProduct final : public SimulatedProduct {
 public:
  SilentProduct(VirtualAir& air, const ProductDescription& spec)
      : SimulatedProduct(air, spec), spec_(spec) {}

  void DescribeState(nlohmann::json& state) const override {
    SimulatedProduct::DescribeState(state);
    state["kind"] = spec_.kind;
    state["model"] = spec_.model;
    state["name"] = spec_.name;
  }

 private:
  // Held by value, so the caller's spec need not outlive the product.
  ProductDescription spec_;
};

}  // namespace

std::unique_ptr<SimulatedProduct> MakeSimulatedProduct(VirtualAir& air,
                                                       const ProductDescription& spec) {
  // A standalone repeater is known by its model, whatever kind it shows.
  if (spec.model == SimulatedRepeater::kModel)
    return std::make_unique<SimulatedRepeater>(air, spec);
  std::unique_ptr<SimulatedProduct> product;
  switch (spec.kind) {
    case PRODUCT_LOCOMOTIVE:
      product = std::make_unique<SimulatedLocomotive>(air, spec);
      break;
    case PRODUCT_POWER_SUPPLY:
      product = std::make_unique<SimulatedPowerSupply>(air, spec);
      break;
    case PRODUCT_ACCESSORY_MODULE:
      product = std::make_unique<SimulatedAccessory>(air, spec);
      break;
    case PRODUCT_DCC_COMMAND_STATION:
      product = std::make_unique<SimulatedDccStation>(air, spec);
      break;
    default:
      product = std::make_unique<SilentProduct>(air, spec);
      break;
  }
  // The standalone repeater has already returned, so this bit decides repeating only for the other
  // kinds; without the bit the product is set not to repeat.
  product->SetRepeater((spec.capabilities & CAPABILITY_REPEATER) != 0);
  return product;
}

}  // namespace zk
