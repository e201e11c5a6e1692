#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "virtual/product_description.h"
#include "virtual/simulated_control.h"
#include "virtual/simulated_product.h"

namespace zk {

// A repeater and nothing else. The controller's search takes in only the
// kinds it can drive, so the repeater presents itself as an accessory module
// running the accessory program, with no outputs and no screen of its own:
// it can be taken under control and polled, and it forwards command 16.
class SimulatedRepeater : public SimulatedProduct {
 public:
  static constexpr std::uint8_t kKind = 4;
  static constexpr const char* kModel = "RPT-1";

  SimulatedRepeater(VirtualAir& air, const ProductDescription& spec);

  void DescribeState(nlohmann::json& state) const override;

 protected:
  void Restarted() override { control_.Restart(); }

 private:
  ProductDescription spec_;
  SimulatedControl control_;
};

}  // namespace zk
