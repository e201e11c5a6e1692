#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "radio/transfer_engine.h"

namespace zk {

// Bytes of files a product holds unless the layout says otherwise.
inline constexpr std::uint32_t kDefaultProductCapacity = 2u << 20;

// A file a simulated product holds from the start.
struct ProductFileDescription {
  std::string name;
  std::string type;
  std::string version;
  std::vector<std::uint8_t> data;
};

// A DCC locomotive on a command station's track.
struct DccLocomotiveSpec {
  std::uint16_t address = 0;  // 1..9999
  std::string name;
};

// One simulated product as a layout file describes it. The layout reader
// checks every value before a product is built from it.
struct ProductDescription {
  std::uint8_t kind = 0;  // ProductKind: 1 locomotive, 2 power supply, ...
  std::string model;      // as the product catalogue names it, or unknown
  std::uint32_t address = 0;
  std::string name;
  std::string password;  // empty: no password
  std::string picture;
  // An accessory module's screen file, in the controller's files.
  std::string screen;
  std::uint8_t capabilities = 0;
  std::vector<ProductFileDescription> files;
  // Bytes the product's files may take in all.
  std::uint32_t capacity = kDefaultProductCapacity;
  // The value a password reset must carry; the layout gives it to every
  // product, else it is the one the controller's setting starts with.
  std::uint16_t resetConfirmation = TransferEngine::kDefaultPasswordResetConfirmation;
  // Faults and readings the product starts with, by the names its kind uses.
  std::map<std::string, std::int64_t> faults;
  std::map<std::string, std::int64_t> readings;
  // A DCC command station's locomotives.
  std::vector<DccLocomotiveSpec> dccLocomotives;
};

}  // namespace zk
