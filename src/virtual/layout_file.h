#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "virtual/product_description.h"
#include "virtual/virtual_air.h"

namespace zk {

// A virtual layout as its file describes it: the air, the DI-1 a controller
// plugs in, and the products on the air.
struct LayoutDescription {
  static constexpr std::uint32_t kDefaultDi1Address = 0x00D10001;
  // The air holds the DI-1 and at most this many products beside it.
  static constexpr std::size_t kMaxProducts = VirtualAir::kMaxRadios - 1;

  AirConditions air;
  std::uint64_t seed = 1;
  // Pairs of radio addresses that cannot hear each other.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> outOfRange;
  std::uint32_t di1Address = kDefaultDi1Address;
  std::vector<ProductDescription> products;
};

// Reads and checks a layout file. A file that is not JSON, or holds a field
// that is unknown, missing, of the wrong type or out of range, or a product
// kind the layout cannot hold, or an address used twice, gives nothing, and
// `error` names the file and the field ("demo.json: products[2].address:
// ..."). A model the controller does not know is accepted: the controller
// shows such a product as not recognised, as it would a real one.
std::optional<LayoutDescription> ReadLayoutFile(const std::filesystem::path& file,
                                                std::string& error);
// The same for text already read; `fileName` is what the messages name.
std::optional<LayoutDescription> ParseLayout(std::string_view text, std::string_view fileName,
                                             std::string& error);

}  // namespace zk
