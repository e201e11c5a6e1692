#include "virtual/simulated_locomotive.h"

namespace zk {

SimulatedLocomotive::SimulatedLocomotive(VirtualAir& air, const ProductSpec& spec)
    : SimulatedProduct(air, spec.address), spec_(spec) {}

void SimulatedLocomotive::DescribeState(nlohmann::json& state) const {
  SimulatedProduct::DescribeState(state);
  state["kind"] = spec_.kind;
  state["model"] = spec_.model;
  state["name"] = spec_.name;
}

}  // namespace zk
