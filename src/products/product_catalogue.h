#pragma once

#include <array>
#include <string_view>

#include "products/product_list.h"

namespace zk {

// This controller, as it describes itself to other controllers.
inline constexpr const char* kOwnModel = "VA-2RA";
inline constexpr const char* kOwnPicture = "DA-1";
// The controller's own software part number and version.
inline constexpr const char* kOwnSoftwarePart = "PR2392";
inline constexpr const char* kOwnSoftwareVersion = "2.54";

// Program files by model. nullptr: the model has no such program. The label
// names the standard program when the user must choose between the two.
struct ProductProgramRow {
  std::string_view Model;
  const char* Standard;
  const char* Accessory;
  const char* Label;
};

// A model without a row cannot have its program updated.
inline constexpr auto ProductProgramTable = std::to_array<ProductProgramRow>({
    {"VD-1", "PR2345", nullptr, nullptr},
    {"EBX-75", "PR2358", nullptr, nullptr},
    {"EBX-56", "PR2379", nullptr, nullptr},
    {"QN-1", "PR2392", nullptr, nullptr},
    {"XT-1S", nullptr, "PR2449", nullptr},
    {"XT-1", "PR2367", nullptr, nullptr},
    {"XT-2S", nullptr, "PR2594", nullptr},
    {"WY-1", "PR2628", nullptr, nullptr},
    {"VD-3-21", "PR2645", nullptr, nullptr},
    {"VD-3S-21", "PR2639", nullptr, nullptr},
    {"VD-5S-G", "PR2652", nullptr, nullptr},
    {"VD-2", "PR2384", "PR2453", "Locomotive"},
    {"VD-2S", "PR2437", "PR2468", "Locomotive"},
    {"VD-3", "PR2497", "PR2536", "Locomotive"},
    {"VD-3S", "PR2529", "PR2548", "Locomotive"},
    {"VD-3S-G", "PR2557", "PR2563", "Locomotive"},
    {"VD-4S-G", "PR2574", "PR2589", "Locomotive"},
    {"XT-1b", "PR2486", "PR2475", "Turnout"},
});

using ProgramName = std::array<char, 32>;

// Looks the product's model up by exact, case-sensitive match. On a match the
// row's programs and label are written and the outputs of its empty columns
// left as they are (the caller clears them first).
bool ProductProgramLookup(const ProductList& list, ProductAddress address, ProgramName& standard,
                          ProgramName& accessory, ProgramName& label);

// Model tests of locomotive modules, on the model text; the address forms read
// the product's record, and a product not in the list has an empty model.
int ModelOutputCount(std::string_view model);
bool ModelHasSound(std::string_view model);
bool ModelIsGSeries(std::string_view model);
bool ModelHasDccSetup(std::string_view model);
bool ModelHasQvm(std::string_view model);
bool PowerSupplyIsEbx75(std::string_view model);

int ModelOutputCount(const ProductList& list, ProductAddress address);
bool ModelHasSound(const ProductList& list, ProductAddress address);
bool ModelIsGSeries(const ProductList& list, ProductAddress address);
bool ModelHasDccSetup(const ProductList& list, ProductAddress address);
bool ModelHasQvm(const ProductList& list, ProductAddress address);
bool PowerSupplyIsEbx75(const ProductList& list, ProductAddress address);

}  // namespace zk
