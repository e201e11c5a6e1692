#pragma once

#include "virtual/product_spec.h"
#include "virtual/simulated_product.h"

namespace zk {

// A locomotive module on the air, as a layout describes it.
class SimulatedLocomotive final : public SimulatedProduct {
 public:
  SimulatedLocomotive(VirtualAir& air, const ProductSpec& spec);

  void DescribeState(nlohmann::json& state) const override;

 private:
  ProductSpec spec_;
};

}  // namespace zk
