#pragma once

#include <memory>

#include "virtual/product_description.h"
#include "virtual/simulated_product.h"
#include "virtual/virtual_air.h"

namespace zk {

// The simulated product a layout's spec describes, on `air`. A kind that is
// not simulated yet is there all the same: it sits on the air, answers
// nothing and describes what the layout gave it.
std::unique_ptr<SimulatedProduct> MakeSimulatedProduct(VirtualAir& air,
                                                       const ProductDescription& spec);

}  // namespace zk
