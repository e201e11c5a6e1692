#include "virtual/product_factory.h"

#include "products/product_list.h"
#include "virtual/simulated_accessory.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/simulated_power_supply.h"

namespace zk {

namespace {

class SilentProduct final : public SimulatedProduct {
 public:
  SilentProduct(VirtualAir& air, const ProductSpec& spec)
      : SimulatedProduct(air, spec.address), spec_(spec) {}

  void DescribeState(nlohmann::json& state) const override {
    SimulatedProduct::DescribeState(state);
    state["kind"] = spec_.kind;
    state["model"] = spec_.model;
    state["name"] = spec_.name;
  }

 private:
  ProductSpec spec_;
};

}  // namespace

std::unique_ptr<SimulatedProduct> MakeSimulatedProduct(VirtualAir& air, const ProductSpec& spec) {
  switch (spec.kind) {
    case PRODUCT_LOCOMOTIVE:
      return std::make_unique<SimulatedLocomotive>(air, spec);
    case PRODUCT_POWER_SUPPLY:
      return std::make_unique<SimulatedPowerSupply>(air, spec);
    case PRODUCT_ACCESSORY_MODULE:
      return std::make_unique<SimulatedAccessory>(air, spec);
    default:
      return std::make_unique<SilentProduct>(air, spec);
  }
}

}  // namespace zk
