#pragma once

#include <cstdint>
#include <optional>

#include "radio/radio_link.h"

namespace zk {

// After a take-control acknowledgement: the device that controlled the
// product until now (data[0..3]) is told it lost it, unless that was this
// controller or nobody.
void ReleasePreviousController(std::optional<RadioLink>& radio, std::uint32_t previous,
                               std::uint32_t product);

}  // namespace zk
