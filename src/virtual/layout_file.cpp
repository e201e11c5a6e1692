/*
 * Parses a layout file's JSON into a LayoutDescription, checks every field, and refuses the first
 * bad one. ReadLayoutFile reads the file whole and passes the text to ParseLayout. ParseLayout
 * parses it with a RepeatedKeys callback that notes the first key given twice, then walks the
 * document through Layout, which calls Air, then Product for each product, then CheckAddresses
 * last. Each checker throws a Refusal that carries the field's dotted path, built with Member and
 * Element as the walk descends. ParseLayout catches the Refusal, writes "file: path: text" into
 * `error` and returns nullopt.
 */
#include "virtual/layout_file.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "products/product_list.h"
#include "virtual/product_file_store.h"
#include "virtual/simulated_accessory.h"
#include "virtual/simulated_dcc_station.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/simulated_power_supply.h"

namespace zk {

namespace {

using nlohmann::json;

// Upper bound for air.maxDelayMs.
constexpr std::uint32_t kMaxDelayMs = 10'000;
constexpr std::size_t kMaxFiles = 255;  // file ids are one byte in file lists
// Upper bound for a file's size and decoded hex content, so a hex text may be up to twice this
// many characters.
constexpr std::size_t kMaxFileBytes = 4u << 20;
constexpr std::uint64_t kMaxStatusValue = 0xFFFF;
constexpr std::uint64_t kMaxDccAddress = 9999;
// Upper bound for a product's capacity field.
constexpr std::uint64_t kMaxCapacity = 64u << 20;
// A picture is at most a screen wide and high.
constexpr std::uint64_t kMaxImageWidth = 320;
constexpr std::uint64_t kMaxImageHeight = 240;

// Kinds a layout can hold: the radio products. Another controller is the
// real controller on the air, and a DCC locomotive lives behind its station.
struct KindName {
  std::uint8_t kind;
  const char* name;
};
// Both the only kinds Kind accepts and, in this order, the list its refusals show.
constexpr KindName kLayoutKinds[] = {
    {PRODUCT_LOCOMOTIVE, "locomotive"},
    {PRODUCT_POWER_SUPPLY, "power supply"},
    {PRODUCT_ACCESSORY_MODULE, "accessory or turnout module"},
    {PRODUCT_DCC_COMMAND_STATION, "DCC command station"},
};

// A refusal: the field, as a path from the top of the file, and what is
// wrong with it.
struct Refusal : std::runtime_error {
  // An empty path stands for the whole document, and ParseLayout then prints no path prefix.
  Refusal(std::string fieldPath, const std::string& text)
      : std::runtime_error(text), path(std::move(fieldPath)) {}
  std::string path;
};

// Always "0x" and eight upper-case digits, which fill the 11-byte buffer with its NUL: 1 gives
// "0x00000001".
std::string Hex(std::uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// At the top, where the path is empty, the key stands alone; Member("products[0]", "name") gives
// "products[0].name".
std::string Member(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Element("products", 2) gives "products[2]". With an empty path it gives "[2]", which
// RepeatedKeys relies on when the document itself is a list.
std::string Element(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Returns the value itself so that a call can chain into OnlyFields or items().
const json& Object(const json& value, const std::string& path) {
  if (!value.is_object()) throw Refusal(path, "must be an object");
  return value;
}

// Returns the value itself so that a call can chain into size() or indexing.
const json& Array(const json& value, const std::string& path) {
  if (!value.is_array()) throw Refusal(path, "must be a list");
  return value;
}

// A misspelt field would otherwise be left out without a word.
void OnlyFields(const json& object, const std::string& path,
                std::initializer_list<std::string_view> known) {
  // Reports only the first unknown key the iteration meets; each key is matched by a linear scan
  // of the known names.
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (std::string_view name : known) found = found || key == name;
    if (!found) throw Refusal(Member(path, key), "unknown field");
  }
}

// A key that is present with a null value still gives a pointer here, and the checker called next
// refuses it for its type.
const json* Optional(const json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Every required field goes through here, so a missing one is reported with its full path, such as
// "products[0].kind".
const json& Required(const json& object, const std::string& path, std::string_view key) {
  const json* value = Optional(object, key);
  if (value == nullptr) throw Refusal(Member(path, key), "missing");
  return *value;
}

// Accepts only non-negative integers. Negative ones are refused with their value shown: -3 against
// 1 to 9999 gives "-3 is out of range (1 to 9999)". Fractions, texts, booleans and null get the
// "must be a whole number" refusal instead.
std::uint64_t Whole(const json& value, const std::string& path, std::uint64_t low,
                    std::uint64_t high) {
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  // The parser stores a non-negative integer from text as unsigned, so an integer that is not
  // unsigned here is negative.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    throw Refusal(path,
                  std::to_string(value.get<std::int64_t>()) + " is out of range (" + range + ")");
  }
  if (!value.is_number_unsigned()) throw Refusal(path, "must be a whole number from " + range);
  const auto number = value.get<std::uint64_t>();
  if (number < low || number > high) {
    throw Refusal(path, std::to_string(number) + " is out of range (" + range + ")");
  }
  return number;
}

// Texts travel as the controller's 8-bit, NUL-terminated texts, which its
// fonts draw only in printable ASCII.
std::string Text(const json& value, const std::string& path, std::size_t minimum,
                 std::size_t maximum) {
  // Characters are checked before length, so a text with a non-ASCII byte gets the character
  // refusal even when its length is also wrong. Length counts bytes.
  if (!value.is_string()) throw Refusal(path, "must be a text");
  const auto& text = value.get_ref<const std::string&>();
  for (const char c : text) {
    // Whether char is signed or not, a byte of 0x80 or above fails one of these two tests.
    if (c < 0x20 || c > 0x7E) {
      throw Refusal(path, "may hold only printable ASCII characters");
    }
  }
  if (text.size() < minimum || text.size() > maximum) {
    throw Refusal(path, "must be " + std::to_string(minimum) + " to " + std::to_string(maximum) +
                            " characters long, not " + std::to_string(text.size()));
  }
  return text;
}

// A radio address: a number, or a text of up to eight hexadecimal digits
// after "0x", as the controller's diagnostics show addresses.
std::uint32_t Address(const json& value, const std::string& path) {
  constexpr std::uint32_t kLow = 1;
  constexpr std::uint32_t kHigh = 0xFFFFFFFE;
  const std::string range = " is out of range (" + Hex(kLow) + " to " + Hex(kHigh) + ")";
  std::uint64_t address = 0;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // Needs at least one digit after the prefix and at most eight, so the parsed value always fits
    // in 32 bits.
    const bool prefixed = text.size() > 2 && text.size() <= 10 && text[0] == '0' &&
                          (text[1] == 'x' || text[1] == 'X');
    // Any character after the prefix that is not a hex digit makes the text refused, signs and
    // spaces included.
    const std::size_t digits =
        prefixed ? text.find_first_not_of("0123456789abcdefABCDEF", 2) : std::string::npos;
    if (!prefixed || digits != std::string::npos) {
      throw Refusal(path, "\"" + text + "\" is not an address like \"0x00AB0001\"");
    }
    address = std::stoull(text.substr(2), nullptr, 16);
  } else if (value.is_number_unsigned()) {
    address = value.get<std::uint64_t>();
    // A number above 32 bits is reported in decimal here, since Hex would cut it short.
    if (address > 0xFFFFFFFF) throw Refusal(path, std::to_string(address) + range);
  } else {
    throw Refusal(path, "must be an address like \"0x00AB0001\" or a whole number");
  }
  if (address < kLow || address > kHigh) {
    throw Refusal(path, Hex(static_cast<std::uint32_t>(address)) + range);
  }
  return static_cast<std::uint32_t>(address);
}

std::uint8_t Kind(const json& value, const std::string& path) {
  std::string known;
  for (const KindName& k : kLayoutKinds) {
    // Builds the "<kind number> <name>" list shown in both refusals.
    known += (known.empty() ? "" : ", ") + std::to_string(k.kind) + " " + k.name;
  }
  if (!value.is_number_unsigned()) throw Refusal(path, "must be a product kind: " + known);
  const auto kind = value.get<std::uint64_t>();
  for (const KindName& k : kLayoutKinds) {
    if (kind == k.kind) return k.kind;
  }
  throw Refusal(path, "kind " + std::to_string(kind) + " is not one a layout holds: " + known);
}

std::vector<std::uint8_t> HexBytes(const json& value, const std::string& path) {
  // Text already limits the length to twice kMaxFileBytes and the characters to printable ASCII.
  // An empty text gives empty data.
  const std::string text = Text(value, path, 0, 2 * kMaxFileBytes);
  if (text.size() % 2 != 0 ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw Refusal(path, "must be pairs of hexadecimal digits");
  }
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each pair of digits becomes one byte: "0aFF" gives {0x0A, 0xFF}.
    bytes[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
  }
  return bytes;
}

// A picture's data: width u16, height u16, then its 16-bit pixels row by
// row, shaded across and down in a colour drawn from the file's name, so
// that each product's picture looks its own.
std::vector<std::uint8_t> Image(const json& value, const std::string& path,
                                const std::string& name) {
  OnlyFields(Object(value, path), path, {"width", "height"});
  const auto width = static_cast<std::uint16_t>(
      Whole(Required(value, path, "width"), Member(path, "width"), 1, kMaxImageWidth));
  const auto height = static_cast<std::uint16_t>(
      Whole(Required(value, path, "height"), Member(path, "height"), 1, kMaxImageHeight));
  unsigned blue = 0;
  // A 5-bit blue worked from the name's bytes: for the name "A" (65), blue is 65 % 32 = 1.
  for (const char c : name) blue = (blue * 7 + static_cast<unsigned char>(c)) % 32;
  // Width and height go first, each low byte first.
  std::vector<std::uint8_t> data{
      static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
      static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
  // At most 4 + 2 * 320 * 240 = 153604 bytes, so the product fits in unsigned.
  data.reserve(4 + 2u * width * height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // Red runs over 5 bits across the picture and green over 6 bits down it. At width 320, x =
      // 319 gives red 319 * 31 / 320 = 30. With width 1, red is always 0.
      const unsigned red = x * 31 / width;
      const unsigned green = y * 63 / height;
      // The pixel packs red, green and blue into 5-6-5 bits and is stored low byte first.
      const auto pixel = static_cast<std::uint16_t>((red << 11) | (green << 5) | blue);
      data.push_back(static_cast<std::uint8_t>(pixel));
      data.push_back(static_cast<std::uint8_t>(pixel >> 8));
    }
  }
  return data;
}

ProductFileDescription File(const json& value, const std::string& path) {
  OnlyFields(Object(value, path), path, {"name", "type", "version", "hex", "size", "image"});
  ProductFileDescription file;
  file.name = Text(Required(value, path, "name"), Member(path, "name"), 1, 31);
  const json* hex = Optional(value, "hex");
  const json* size = Optional(value, "size");
  const json* image = Optional(value, "image");
  // A picture's version begins "1."; the controller takes no other.
  file.type = image != nullptr ? "Picture" : "";
  file.version = image != nullptr ? "1.0" : "1";
  if (const json* type = Optional(value, "type"))
    file.type = Text(*type, Member(path, "type"), 0, 31);
  if (const json* version = Optional(value, "version")) {
    file.version = Text(*version, Member(path, "version"), 0, 6);
  }
  // The three presence flags are added as integers. With none of the three given, the file's data
  // stays empty.
  if ((hex != nullptr) + (size != nullptr) + (image != nullptr) > 1) {
    throw Refusal(path, "takes one of hex, size and image");
  }
  if (hex != nullptr) file.data = HexBytes(*hex, Member(path, "hex"));
  if (image != nullptr) file.data = Image(*image, Member(path, "image"), file.name);
  if (size != nullptr) {
    // Content that only its size matters for: sounds, light effects.
    file.data.resize(Whole(*size, Member(path, "size"), 0, kMaxFileBytes));
    // Fills the bytes with their index cut to 8 bits: 0, 1, ..., 255, 0, ...
    for (std::size_t i = 0; i < file.data.size(); ++i) file.data[i] = static_cast<std::uint8_t>(i);
  }
  return file;
}

std::map<std::string, std::int64_t> Status(const json& value, const std::string& path) {
  std::map<std::string, std::int64_t> status;
  // Any non-empty name passes here. Which names a kind knows is checked later by its
  // RefusedSetting in Product.
  for (const auto& [name, number] : Object(value, path).items()) {
    if (name.empty()) throw Refusal(path, "a name may not be empty");
    // Every value lies in 0 to 0xFFFF, so the cast to signed never changes it.
    status[name] = static_cast<std::int64_t>(Whole(number, Member(path, name), 0, kMaxStatusValue));
  }
  return status;
}

DccLocomotiveSpec DccLocomotive(const json& value, const std::string& path) {
  OnlyFields(Object(value, path), path, {"address", "name"});
  DccLocomotiveSpec loco;
  loco.address = static_cast<std::uint16_t>(
      Whole(Required(value, path, "address"), Member(path, "address"), 1, kMaxDccAddress));
  loco.name = Text(Required(value, path, "name"), Member(path, "name"), 1, 31);
  return loco;
}

ProductDescription Product(const json& value, const std::string& path) {
  // The checks run in the order below, so a product with several faults is refused for the first
  // one in that order.
  OnlyFields(Object(value, path), path,
             {"kind", "model", "address", "name", "password", "picture", "screen", "capabilities",
              "files", "capacity", "faults", "readings", "dccLocomotives"});
  ProductDescription product;
  product.kind = Kind(Required(value, path, "kind"), Member(path, "kind"));
  product.model = Text(Required(value, path, "model"), Member(path, "model"), 1, 31);
  product.address = Address(Required(value, path, "address"), Member(path, "address"));
  product.name = Text(Required(value, path, "name"), Member(path, "name"), 1, 31);
  if (const json* password = Optional(value, "password")) {
    product.password = Text(*password, Member(path, "password"), 0, 12);
  }
  if (const json* picture = Optional(value, "picture")) {
    product.picture = Text(*picture, Member(path, "picture"), 0, 31);
  }
  if (const json* screen = Optional(value, "screen")) {
    product.screen = Text(*screen, Member(path, "screen"), 0, 31);
  }
  if (const json* capabilities = Optional(value, "capabilities")) {
    // Accepts any whole number from 0 up to the value of the two flags combined.
    product.capabilities =
        static_cast<std::uint8_t>(Whole(*capabilities, Member(path, "capabilities"), 0,
                                        CAPABILITY_REPEATER | CAPABILITY_ACCESSORY_PROGRAM));
  }
  if (const json* files = Optional(value, "files")) {
    const std::string filesPath = Member(path, "files");
    Array(*files, filesPath);
    if (files->size() > kMaxFiles) {
      throw Refusal(filesPath, std::to_string(files->size()) + " files, a product holds at most " +
                                   std::to_string(kMaxFiles));
    }
    std::set<std::string> names;
    for (std::size_t i = 0; i < files->size(); ++i) {
      // File checks each entry in full before its name is compared with the names already seen.
      ProductFileDescription file = File((*files)[i], Element(filesPath, i));
      // The controller finds a product's file by its name.
      if (!names.insert(file.name).second) {
        throw Refusal(Member(Element(filesPath, i), "name"),
                      "\"" + file.name + "\" is already the name of another file");
      }
      product.files.push_back(std::move(file));
    }
  }
  if (const json* capacity = Optional(value, "capacity")) {
    product.capacity =
        static_cast<std::uint32_t>(Whole(*capacity, Member(path, "capacity"), 0, kMaxCapacity));
  }
  // Summed after capacity is read, so a capacity given for the product applies. FileBytes includes
  // each file's header. The 64-bit sum cannot overflow with at most 255 files of a few megabytes
  // each.
  std::uint64_t used = 0;
  for (const ProductFileDescription& file : product.files) {
    used += ProductFileStore::FileBytes(file).size();
  }
  if (used > product.capacity) {
    throw Refusal(Member(path, "files"), "take " + std::to_string(used) +
                                             " bytes with their headers, more than the capacity " +
                                             std::to_string(product.capacity));
  }
  if (const json* faults = Optional(value, "faults")) {
    product.faults = Status(*faults, Member(path, "faults"));
  }
  if (const json* readings = Optional(value, "readings")) {
    product.readings = Status(*readings, Member(path, "readings"));
  }
  if (const json* dcc = Optional(value, "dccLocomotives")) {
    const std::string dccPath = Member(path, "dccLocomotives");
    // Refused for any other kind even when the list is empty.
    if (product.kind != PRODUCT_DCC_COMMAND_STATION) {
      throw Refusal(dccPath, "only a DCC command station drives DCC locomotives");
    }
    Array(*dcc, dccPath);
    std::set<std::uint64_t> addresses;
    for (std::size_t i = 0; i < dcc->size(); ++i) {
      product.dccLocomotives.push_back(DccLocomotive((*dcc)[i], Element(dccPath, i)));
      // The locomotive is pushed before its address is compared, but a refusal discards the whole
      // product anyway.
      if (!addresses.insert(product.dccLocomotives.back().address).second) {
        throw Refusal(Member(Element(dccPath, i), "address"),
                      "is already the address of another DCC locomotive");
      }
    }
  }
  // Each simulated kind knows its own faults and readings and their ranges.
  std::string refused;
  const char* whose = "";
  // RefusedSetting returns the name of the refused fault or reading, or empty when all are
  // accepted. That name is then added to the product's path, as in "products[0].<name>".
  switch (product.kind) {
    case PRODUCT_LOCOMOTIVE:
      refused = SimulatedLocomotive::RefusedSetting(product);
      whose = "a locomotive's";
      break;
    case PRODUCT_POWER_SUPPLY:
      refused = SimulatedPowerSupply::RefusedSetting(product);
      whose = "a power supply's";
      break;
    case PRODUCT_ACCESSORY_MODULE:
      refused = SimulatedAccessory::RefusedSetting(product);
      whose = "an accessory or turnout module's";
      break;
    case PRODUCT_DCC_COMMAND_STATION:
      refused = SimulatedDccStation::RefusedSetting(product);
      whose = "a DCC command station's";
      break;
    // Kind returns only the kinds listed above, so this case leaves refused empty.
    default:
      break;
  }
  if (!refused.empty()) {
    throw Refusal(Member(path, refused), std::string("not ") + whose + ", or out of its range");
  }
  return product;
}

// Pairs are only read here. Whether their addresses belong to radios is checked in CheckAddresses,
// once the products are known.
void Air(const json& value, LayoutDescription& layout) {
  const std::string path = "air";
  OnlyFields(Object(value, path), path,
             {"lossPercent", "duplicatePercent", "maxDelayMs", "seed", "outOfRange"});
  if (const json* loss = Optional(value, "lossPercent")) {
    // The file's lossPercent is stored in the air conditions' dropPercent.
    layout.air.dropPercent =
        static_cast<unsigned>(Whole(*loss, Member(path, "lossPercent"), 0, 100));
  }
  if (const json* duplicates = Optional(value, "duplicatePercent")) {
    layout.air.duplicatePercent =
        static_cast<unsigned>(Whole(*duplicates, Member(path, "duplicatePercent"), 0, 100));
  }
  if (const json* delay = Optional(value, "maxDelayMs")) {
    layout.air.maxDelayMs =
        static_cast<std::uint32_t>(Whole(*delay, Member(path, "maxDelayMs"), 0, kMaxDelayMs));
  }
  if (const json* seed = Optional(value, "seed")) {
    layout.seed = Whole(*seed, Member(path, "seed"), 0, std::numeric_limits<std::uint64_t>::max());
  }
  if (const json* pairs = Optional(value, "outOfRange")) {
    const std::string pairsPath = Member(path, "outOfRange");
    // Each pair must be a list of exactly two addresses, and each address goes through Address, so
    // its range is checked there.
    for (std::size_t i = 0; i < Array(*pairs, pairsPath).size(); ++i) {
      const std::string pairPath = Element(pairsPath, i);
      const json& pair = Array((*pairs)[i], pairPath);
      if (pair.size() != 2) throw Refusal(pairPath, "must name two radios by their addresses");
      layout.outOfRange.emplace_back(Address(pair[0], Element(pairPath, 0)),
                                     Address(pair[1], Element(pairPath, 1)));
    }
  }
}

// Every radio on the air by its address, so that each one answers only for
// itself and a range pair names radios that are there.
void CheckAddresses(const LayoutDescription& layout) {
  // Seeded with the DI-1's address, so a product that reuses it is told it is "the address of the
  // DI-1".
  std::map<std::uint32_t, std::string> owners{{layout.di1Address, "the DI-1"}};
  for (std::size_t i = 0; i < layout.products.size(); ++i) {
    const std::string path = Element("products", i);
    const auto [owner, added] = owners.emplace(layout.products[i].address, path);
    if (!added) {
      throw Refusal(Member(path, "address"),
                    Hex(owner->first) + " is already the address of " + owner->second);
    }
  }
  for (std::size_t i = 0; i < layout.outOfRange.size(); ++i) {
    const std::string path = Element("air.outOfRange", i);
    const auto [a, b] = layout.outOfRange[i];
    if (!owners.contains(a))
      throw Refusal(Element(path, 0), Hex(a) + " is no radio of this layout");
    if (!owners.contains(b))
      throw Refusal(Element(path, 1), Hex(b) + " is no radio of this layout");
    // Checked after both lookups, so an address that belongs to no radio is reported before a pair
    // that repeats one.
    if (a == b) throw Refusal(path, "names " + Hex(a) + " twice");
  }
}

LayoutDescription Layout(const json& document) {
  // The steps run in order: air, di1, products, resetConfirmation, and finally the address checks,
  // which need everything else parsed.
  OnlyFields(Object(document, ""), "", {"air", "di1", "resetConfirmation", "products"});
  LayoutDescription layout;
  if (const json* air = Optional(document, "air")) Air(*air, layout);
  if (const json* di1 = Optional(document, "di1")) {
    OnlyFields(Object(*di1, "di1"), "di1", {"address"});
    layout.di1Address = Address(Required(*di1, "di1", "address"), "di1.address");
  }
  const json& products = Array(Required(document, "", "products"), "products");
  // Checked before any product is parsed, so an over-long list is refused whatever its entries
  // hold.
  if (products.size() > LayoutDescription::kMaxProducts) {
    throw Refusal("products",
                  std::to_string(products.size()) + " products, the air holds at most " +
                      std::to_string(LayoutDescription::kMaxProducts) + " beside the DI-1");
  }
  for (std::size_t i = 0; i < products.size(); ++i) {
    layout.products.push_back(Product(products[i], Element("products", i)));
  }
  if (const json* confirmation = Optional(document, "resetConfirmation")) {
    const auto value =
        static_cast<std::uint16_t>(Whole(*confirmation, "resetConfirmation", 0, 0xFFFF));
    // One value goes to every product. Without it, each product keeps the default from
    // ProductDescription.
    for (ProductDescription& product : layout.products) product.resetConfirmation = value;
  }
  CheckAddresses(layout);
  return layout;
}

// The parser keeps the last of two equal keys in an object; a layout that
// says two things about one field is refused instead. Follows the parse to
// name the first repeated key by its path.
class RepeatedKeys {
 public:
  // Always returns true, so the parser keeps every value; the callback only watches. A container's
  // start counts as an element of its parent list before its own frame is pushed, and a plain
  // value counts at its value event. For {"products":[{"name":1,"name":2}]}, the repeated key
  // gives "products[0].name".
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        NextElement();
        frames_.push_back({event == json::parse_event_t::array_start, 0, {}, {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case json::parse_event_t::key:
        if (!frames_.empty()) {
          Frame& object = frames_.back();
          object.key = parsed.get<std::string>();
          // The path is taken while the key's own frame is still on top, so it ends with the
          // repeated key. Only the first repeat is kept.
          if (!object.keys.insert(object.key).second && first_.empty()) first_ = Path();
        }
        break;
      case json::parse_event_t::value:
        NextElement();
        break;
    }
    return true;
  }
  // The path of the first key given twice; empty when none was.
  const std::string& First() const { return first_; }

 private:
  struct Frame {
    // Whether the frame is a list, how many elements of it have begun so far, the last key seen in
    // an object, and every key that object has held.
    bool array = false;
    std::size_t elements = 0;
    std::string key;
    std::set<std::string> keys;
  };
  void NextElement() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().elements;
  }
  std::string Path() const {
    std::string path;
    for (const Frame& frame : frames_) {
      // Uses elements - 1 because the current element was already counted when it began.
      path = frame.array ? Element(path, frame.elements - 1) : Member(path, frame.key);
    }
    return path;
  }

  std::vector<Frame> frames_;
  std::string first_;
};

}  // namespace

std::optional<LayoutDescription> ParseLayout(std::string_view text, std::string_view fileName,
                                             std::string& error) {
  const std::string file(fileName);
  RepeatedKeys repeated;
  json document;
  try {
    // std::ref hands the parser this object instead of a copy, so First can be read after the
    // parse.
    document = json::parse(text, std::ref(repeated));
  } catch (const json::exception& e) {  // a syntax error, or a number beyond any range
    // The library's text leads with its own error id.
    std::string what = e.what();
    // Strips the library's bracketed error id and the space after it, keeping the message; when no
    // "] " is found, the whole text stays.
    const std::size_t start = what.find("] ");
    error =
        file + ": not valid JSON: " + (start == std::string::npos ? what : what.substr(start + 2));
    return std::nullopt;
  }
  // Checked only after the syntax parses, since a syntax error has already returned.
  if (!repeated.First().empty()) {
    error = file + ": " + repeated.First() + ": given twice";
    return std::nullopt;
  }
  try {
    return Layout(document);
  } catch (const Refusal& refusal) {
    // A refusal with an empty path prints as "file: text".
    error = file + ": " + (refusal.path.empty() ? "" : refusal.path + ": ") + refusal.what();
    return std::nullopt;
  }
}

std::optional<LayoutDescription> ReadLayoutFile(const std::filesystem::path& file,
                                                std::string& error) {
  // Binary mode reads the bytes as they are. The whole file becomes one string before any parsing
  // starts.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return ParseLayout(text, file.string(), error);
}

}  // namespace zk
