/*
 * Checks layout files: the demo shipped with the build, a file that sets every field, and a table
 * of refused files. The demo is checked against the product catalogue, then built as a
 * VirtualLayout so its State() can be compared with the file. The full file is compared field by
 * field with the parsed LayoutDescription and with the range table of the built air. OneProduct
 * writes the JSON text for one valid product with one field changed or left out. Each refusal case
 * then asserts that the message starts with "bad.json: " and the path of the faulty field.
 */
#include "virtual/layout_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "products/product_catalogue.h"
#include "radio/radio_fixture.h"
#include "radio/rf_commands.h"
#include "virtual/simulated_repeater.h"
#include "virtual/virtual_layout.h"

namespace zk::test {
namespace {

// The directory comes from ZK_BUILD_BIN. When that variable is unset, the relative "bin" is used,
// which is resolved against the directory the tests run in.
std::filesystem::path ShippedDemo() {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  return std::filesystem::path(bin != nullptr ? bin : "bin") / "virtual-layouts" / "demo.json";
}

// A layout of one good product with `changes` made to its fields; a field
// changed to "" is left out.
std::string OneProduct(const std::map<std::string, std::string>& changes = {}) {
  // Each value is JSON text, not a plain value: strings carry their own quotes and numbers do not.
  // Changes must be written the same way, for example R"("1234")" for a password or "5" for a
  // kind.
  std::map<std::string, std::string> fields{{"kind", "1"},
                                            {"model", R"("VD-3S")"},
                                            {"address", R"("0x00AB0001")"},
                                            {"name", R"("Union Pacific 844")"}};
  // A change either replaces a default or adds a field that was not there. The std::map keeps keys
  // sorted, so the fields come out in alphabetical order (address, kind, model, name, then any
  // extras), not in the order given.
  for (const auto& [field, value] : changes) fields[field] = value;
  std::string product;
  for (const auto& [field, value] : fields) {
    // An empty value drops the field entirely, which is how the "missing" cases are built. For
    // example, {{"kind", ""}} gives {"products": [{"address": "0x00AB0001", "model": "VD-3S",
    // "name": "Union Pacific 844"}]}.
    if (value.empty()) continue;
    // The first field gets only its opening quote; every later field is preceded by ", ".
    product += (product.empty() ? "\"" : ", \"") + field + "\": " + value;
  }
  return R"({"products": [{)" + product + "}]}";
}

// Looks for an exact match on the Model column of ProductProgramTable, one row at a time.
bool KnownModel(std::string_view model) {
  for (const ProductProgramRow& row : ProductProgramTable) {
    if (row.Model == model) return true;
  }
  return false;
}

TEST(LayoutFile, TheShippedDemoHoldsLocomotivesOfEveryKindOfModelAndOneWithAPassword) {
  std::string error;
  const std::optional<LayoutDescription> demo = ReadLayoutFile(ShippedDemo(), error);
  ASSERT_TRUE(demo) << error;
  int locomotives = 0, sound = 0, gSeries = 0, passwords = 0;
  for (const ProductDescription& product : demo->products) {
    // The catalogue has no row for a command station or a repeater: their
    // programs are not updated from the controller.
    const bool catalogued =
        product.kind != PRODUCT_DCC_COMMAND_STATION && product.model != SimulatedRepeater::kModel;
    // A product outside the catalogue passes whatever its model is. Any other product must name a
    // model that the table holds.
    EXPECT_TRUE(!catalogued || KnownModel(product.model)) << product.model;
    if (product.kind != PRODUCT_LOCOMOTIVE) continue;
    ++locomotives;
    sound += ModelHasSound(product.model) ? 1 : 0;
    gSeries += ModelIsGSeries(product.model) ? 1 : 0;
    // Only the exact text "1234" counts as the password the demo is expected to use.
    passwords += product.password == "1234" ? 1 : 0;
  }
  EXPECT_GE(locomotives, 3);
  EXPECT_GE(sound, 1);
  EXPECT_GE(gSeries, 1);
  EXPECT_GE(passwords, 1);

  // Built, every product describes itself as the file gave it.
  const VirtualLayout layout(*demo);
  // The layout's State() lists its products in the file's order. The loop below relies on this by
  // comparing entry i with products[i].
  const nlohmann::json states = layout.State()["products"];
  ASSERT_EQ(states.size(), demo->products.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    const ProductDescription& product = demo->products[i];
    EXPECT_EQ(states[i]["address"], product.address);
    EXPECT_EQ(states[i]["kind"], product.kind);
    EXPECT_EQ(states[i]["model"], product.model);
    EXPECT_EQ(states[i]["name"], product.name);
  }
}

TEST(LayoutFile, TheShippedDemoHoldsAPowerSupplyTwoTurnoutModulesAndAnAccessoryModule) {
  std::string error;
  const std::optional<LayoutDescription> demo = ReadLayoutFile(ShippedDemo(), error);
  ASSERT_TRUE(demo) << error;
  // Collects the models of power supplies and accessory modules other than the repeater. Because a
  // multiset keeps duplicates, the comparison asks for exactly one of each of the four models: no
  // more, no fewer, no repeats.
  std::multiset<std::string> models;
  for (const ProductDescription& product : demo->products) {
    // The repeater shows itself as a module but is none.
    if ((product.kind == PRODUCT_POWER_SUPPLY || product.kind == PRODUCT_ACCESSORY_MODULE) &&
        product.model != SimulatedRepeater::kModel) {
      models.insert(product.model);
    }
  }
  EXPECT_EQ(models, (std::multiset<std::string>{"EBX-75", "XT-1", "XT-1S", "XT-2S"}));
}

TEST(LayoutFile, EveryFieldReachesTheSpecAndTheAir) {
  // Each field is given in a form worth testing. The seed is 18446744073709551615, the largest
  // 64-bit unsigned value, so all 64 bits must survive. The DI-1 address is decimal 66, which is
  // 0x42. The command station's address is decimal 11206658, which is 0x00AB0002. Hex data "0aFF"
  // mixes lower and upper case.
  const char* text = R"({
    "air": {"lossPercent": 20, "duplicatePercent": 5, "maxDelayMs": 30, "seed": 18446744073709551615,
            "outOfRange": [["0x00000042", 11206658]]},
    "di1": {"address": 66},
    "products": [
      {"kind": 1, "model": "VD-4S-G", "address": "0x00ab0001", "name": "Shay 15",
       "password": "1234", "picture": "KE Loco", "capabilities": 3,
       "files": [{"name": "Whistle", "type": "Sound", "version": "1.2", "hex": "0aFF"},
                 {"name": "Chuff", "size": 3}],
       "faults": {"faultWord": 1}, "readings": {"voltage": 80}},
      {"kind": 6, "model": "QN-1", "address": 11206658, "name": "Command Station"}
    ]})";
  std::string error;
  const std::optional<LayoutDescription> layout = ParseLayout(text, "full.json", error);
  ASSERT_TRUE(layout) << error;
  // The file's "lossPercent" key is stored in air.dropPercent.
  EXPECT_EQ(layout->air.dropPercent, 20u);
  EXPECT_EQ(layout->air.duplicatePercent, 5u);
  EXPECT_EQ(layout->air.maxDelayMs, 30u);
  EXPECT_EQ(layout->seed, 18446744073709551615u);
  EXPECT_EQ(layout->di1Address, 0x42u);
  ASSERT_EQ(layout->products.size(), 2u);
  const ProductDescription& shay = layout->products[0];
  EXPECT_EQ(shay.address, 0x00AB0001u);
  EXPECT_EQ(shay.password, "1234");
  EXPECT_EQ(shay.picture, "KE Loco");
  EXPECT_EQ(shay.capabilities, 3);
  ASSERT_EQ(shay.files.size(), 2u);
  EXPECT_EQ(shay.files[0].type, "Sound");
  EXPECT_EQ(shay.files[0].version, "1.2");
  EXPECT_EQ(shay.files[0].data, (std::vector<std::uint8_t>{0x0A, 0xFF}));
  // A file with no "version" is given "1". A file with only "size" gets that many data bytes.
  EXPECT_EQ(shay.files[1].version, "1");
  EXPECT_EQ(shay.files[1].data.size(), 3u);
  EXPECT_EQ(shay.faults.at("faultWord"), 1);
  EXPECT_EQ(shay.readings.at("voltage"), 80);
  EXPECT_TRUE(layout->products[1].password.empty());

  // The one outOfRange pair names the DI-1 (0x42) and the command station, given in decimal. So
  // 0x42 cannot reach 0x00AB0002, while the locomotive at 0x00AB0001 stays in range.
  VirtualLayout world(*layout);
  EXPECT_FALSE(world.World().Air().InRange(0x42, 0x00AB0002));
  EXPECT_TRUE(world.World().Air().InRange(0x42, 0x00AB0001));
}

TEST(LayoutFile, AModelTheCatalogueDoesNotKnowIsAccepted) {
  std::string error;
  // Parsing does not check models against the catalogue. That check happens only in the demo test
  // above.
  const auto layout = ParseLayout(OneProduct({{"model", R"("VD-9X")"}}), "new.json", error);
  ASSERT_TRUE(layout) << error;
  EXPECT_EQ(layout->products[0].model, "VD-9X");
}

// `what` gives the test its name, `text` is the layout to parse, and `message` is the expected
// start of the error.
struct BadFile {
  const char* what;
  std::string text;
  // What the message says after "bad.json: ".
  std::string message;
};

class LayoutFileRefusal : public testing::TestWithParam<BadFile> {};

TEST_P(LayoutFileRefusal, NamesTheFileAndTheField) {
  std::string error;
  EXPECT_FALSE(ParseLayout(GetParam().text, "bad.json", error));
  // rfind(x, 0) == 0 is a starts-with test. The error must begin with the file name and the
  // expected text, but it may carry more after that.
  EXPECT_EQ(error.rfind("bad.json: " + GetParam().message, 0), 0u) << error;
}

// Wraps the given file objects into the "files" array of the one product from OneProduct.
std::string Files(const std::string& files) {
  return OneProduct({{"files", "[" + files + "]"}});
}

// Some cases depend on a detail. The repeated key is reported at products[1].address even though
// that object is otherwise complete. The duplicate address compares values, so decimal 7 and "0x7"
// clash. A layout without a "di1" section still counts 0x00D10001 as taken by the DI-1. The
// capacity case shows that 90 data bytes take 107 bytes with headers, so the headers add 17 for
// that file.
INSTANTIATE_TEST_SUITE_P(
    Files, LayoutFileRefusal,
    testing::Values(
        BadFile{"malformed", R"({"products": [})",
                "not valid JSON: parse error at line 1, column 15"},
        BadFile{"number beyond any range", R"({"air": {"seed": 1e999}, "products": []})",
                "not valid JSON: number overflow parsing '1e999'"},
        BadFile{"not an object", "[]", "must be an object"},
        BadFile{"repeated key",
                R"({"products": [{"kind": 1, "model": "VD-2", "address": 1, "name": "A"},
                                 {"kind": 1, "address": 2, "model": "VD-2", "address": 3}]})",
                "products[1].address: given twice"},
        BadFile{"no products", R"({"air": {}})", "products: missing"},
        BadFile{"misspelt field", OneProduct({{"pasword", R"("1234")"}}),
                "products[0].pasword: unknown field"},
        BadFile{"misspelt section", R"({"products": [], "ari": {}})", "ari: unknown field"},
        BadFile{"unknown kind", OneProduct({{"kind", "5"}}),
                "products[0].kind: kind 5 is not one a layout holds"},
        BadFile{"another controller", OneProduct({{"kind", "3"}}),
                "products[0].kind: kind 3 is not one a layout holds"},
        BadFile{"kind as text", OneProduct({{"kind", R"("locomotive")"}}),
                "products[0].kind: must be a product kind"},
        BadFile{"missing kind", OneProduct({{"kind", ""}}), "products[0].kind: missing"},
        BadFile{"missing address", OneProduct({{"address", ""}}), "products[0].address: missing"},
        BadFile{"missing model", OneProduct({{"model", ""}}), "products[0].model: missing"},
        BadFile{"missing name", OneProduct({{"name", ""}}), "products[0].name: missing"},
        BadFile{"duplicate address",
                R"({"products": [{"kind": 1, "model": "VD-2", "address": 7, "name": "A"},
                                 {"kind": 1, "model": "VD-2", "address": "0x7", "name": "B"}]})",
                "products[1].address: 0x00000007 is already the address of products[0]"},
        BadFile{"the DI-1's address", OneProduct({{"address", R"("0x00D10001")"}}),
                "products[0].address: 0x00D10001 is already the address of the DI-1"},
        BadFile{"address 0", OneProduct({{"address", "0"}}),
                "products[0].address: 0x00000000 is out of range"},
        BadFile{"broadcast address", OneProduct({{"address", R"("0xFFFFFFFF")"}}),
                "products[0].address: 0xFFFFFFFF is out of range"},
        BadFile{"address beyond 32 bits", OneProduct({{"address", "4294967296"}}),
                "products[0].address: 4294967296 is out of range"},
        BadFile{"address without 0x", OneProduct({{"address", R"("AB0001")"}}),
                "products[0].address: \"AB0001\" is not an address"},
        BadFile{"address of nine digits", OneProduct({{"address", R"("0x100AB0001")"}}),
                "products[0].address: \"0x100AB0001\" is not an address"},
        BadFile{"long name", OneProduct({{"name", R"("Atchison Topeka and Santa Fe 3751")"}}),
                "products[0].name: must be 1 to 31 characters long, not 33"},
        BadFile{"empty name", OneProduct({{"name", R"("")"}}),
                "products[0].name: must be 1 to 31 characters long, not 0"},
        BadFile{"long password", OneProduct({{"password", R"("1234567890123")"}}),
                "products[0].password: must be 0 to 12 characters long, not 13"},
        BadFile{"letters beyond ASCII", OneProduct({{"name", R"("Zürich Tram")"}}),
                "products[0].name: may hold only printable ASCII characters"},
        BadFile{"capabilities", OneProduct({{"capabilities", "4"}}),
                "products[0].capabilities: 4 is out of range (0 to 3)"},
        BadFile{"files beyond the capacity",
                OneProduct({{"capacity", "100"},
                            {"files", R"([{"name": "Bell", "type": "Sound", "size": 90}])"}}),
                "products[0].files: take 107 bytes with their headers, more than the capacity "
                "100"},
        BadFile{"reset confirmation", R"({"resetConfirmation": 65536, "products": []})",
                "resetConfirmation: 65536 is out of range (0 to 65535)"},
        BadFile{"loss above 100", R"({"air": {"lossPercent": 101}, "products": []})",
                "air.lossPercent: 101 is out of range (0 to 100)"},
        BadFile{"negative duplicates", R"({"air": {"duplicatePercent": -1}, "products": []})",
                "air.duplicatePercent: -1 is out of range (0 to 100)"},
        BadFile{"fractional delay", R"({"air": {"maxDelayMs": 2.5}, "products": []})",
                "air.maxDelayMs: must be a whole number from 0 to 10000"},
        BadFile{"long delay", R"({"air": {"maxDelayMs": 10001}, "products": []})",
                "air.maxDelayMs: 10001 is out of range (0 to 10000)"},
        BadFile{"range pair of a stranger", R"({"air": {"outOfRange": [["0x00D10001", 9]]},
                                                "products": []})",
                "air.outOfRange[0][1]: 0x00000009 is no radio of this layout"},
        BadFile{"range pair of one radio", R"({"air": {"outOfRange": [[13697025, "0x00D10001"]]},
                                               "products": []})",
                "air.outOfRange[0]: names 0x00D10001 twice"},
        BadFile{"range triple", R"({"air": {"outOfRange": [[1, 2, 3]]}, "products": []})",
                "air.outOfRange[0]: must name two radios"},
        BadFile{"two files of one name", Files(R"({"name": "Bell"}, {"name": "Bell"})"),
                "products[0].files[1].name: \"Bell\" is already the name of another file"},
        BadFile{"odd hex", Files(R"({"name": "Bell", "hex": "abc"})"),
                "products[0].files[0].hex: must be pairs of hexadecimal digits"},
        BadFile{"hex and size", Files(R"({"name": "Bell", "hex": "ab", "size": 1})"),
                "products[0].files[0]: takes one of hex, size and image"},
        BadFile{"wide image", Files(R"({"name": "Bell", "image": {"width": 321, "height": 1}})"),
                "products[0].files[0].image.width: 321 is out of range (1 to 320)"},
        BadFile{"huge file", Files(R"({"name": "Bell", "size": 4194305})"),
                "products[0].files[0].size: 4194305 is out of range (0 to 4194304)"},
        BadFile{"long version", Files(R"({"name": "Bell", "version": "1.23456"})"),
                "products[0].files[0].version: must be 0 to 6 characters long, not 7"},
        BadFile{"fault beyond 16 bits", OneProduct({{"faults", R"({"faultWord": 65536})"}}),
                "products[0].faults.faultWord: 65536 is out of range (0 to 65535)"},
        BadFile{"readings as a list", OneProduct({{"readings", R"([80])"}}),
                "products[0].readings: must be an object"},
        BadFile{"a reading locomotives do not have", OneProduct({{"readings", R"({"rpm": 3})"}}),
                "products[0].readings.rpm: not a locomotive's, or out of its range"},
        BadFile{"volume beyond the locomotive's range",
                OneProduct({{"readings", R"({"volume": 101})"}}),
                "products[0].readings.volume: not a locomotive's, or out of its range"},
        BadFile{"a fault word wider than a power supply's",
                OneProduct(
                    {{"kind", "2"}, {"model", R"("EBX-75")"}, {"faults", R"({"faultWord": 256})"}}),
                "products[0].faults.faultWord: not a power supply's, or out of its range"},
        BadFile{
            "a locomotive's reading on a turnout module",
            OneProduct({{"kind", "4"}, {"model", R"("XT-1")"}, {"readings", R"({"voltage": 80})"}}),
            "products[0].readings.voltage: not an accessory or turnout module's, or out of its "
            "range"}),
    [](const testing::TestParamInfo<BadFile>& info) {
      // Test names keep only letters and digits from `what`, so "the DI-1's address" becomes
      // "theDI1saddress". Two cases whose `what` reduce to the same name would clash.
      std::string name;
      for (const char c : std::string(info.param.what)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name;
    });

TEST(LayoutFile, MoreProductsThanTheAirHoldsAreRefused) {
  std::string products;
  // Writes kMaxProducts + 1 products at addresses 1, 2, 3 and so on, each distinct and valid, so
  // the count is the only thing wrong. The message expects 32 products against a limit of 31. A
  // comma goes before every product but the first.
  for (std::uint32_t address = 1; address <= LayoutDescription::kMaxProducts + 1; ++address) {
    products += std::string(address > 1 ? "," : "") +
                R"({"kind": 1, "model": "VD-2", "address": )" + std::to_string(address) +
                R"(, "name": "Loco"})";
  }
  std::string error;
  EXPECT_FALSE(ParseLayout(R"({"products": [)" + products + "]}", "crowded.json", error));
  // This compares the whole message, not just its start.
  EXPECT_EQ(error, "crowded.json: products: 32 products, the air holds at most 31 beside the DI-1");
}

TEST(LayoutFile, AFileThatCannotBeReadIsNamed) {
  std::string error;
  // The path lies under a directory that does not exist, so the read fails. The message is the
  // path followed by ": cannot be read".
  EXPECT_FALSE(ReadLayoutFile("/nonexistent/yard.json", error));
  EXPECT_EQ(error, "/nonexistent/yard.json: cannot be read");
}

}  // namespace
}  // namespace zk::test
