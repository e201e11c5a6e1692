/*
 * Answers questions about a product's model: which program files it takes, how many outputs it has
 * and which features it offers. Each test works on the model text by prefix or by exact match. Its
 * address form looks the product up in the ProductList first, and an empty model matches none of
 * the patterns.
 */
#include "products/product_catalogue.h"

#include <algorithm>
#include <initializer_list>

#include "core/bytes.h"

namespace zk {
namespace {

// True when the model begins with any of the patterns; an empty pattern list gives false.
bool StartsWithAny(std::string_view model, std::initializer_list<std::string_view> patterns) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [model](std::string_view p) { return model.starts_with(p); });
}

// Exact, case-sensitive match against any of the names.
bool IsAny(std::string_view model, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), model) != names.end();
}

// A product not in the list reads as an empty record: its model is empty.
ProductRecord RecordOf(const ProductList& list, ProductAddress address) {
  ProductRecord record;
  list.ProductListFind(address, record);
  return record;
}

// A null column leaves the output as it was.
void CopyColumn(ProgramName& out, const char* column) {
  if (column != nullptr) CopyText(out, column);
}

}  // namespace

bool ProductProgramLookup(const ProductList& list, ProductAddress address, ProgramName& standard,
                          ProgramName& accessory, ProgramName& label) {
  ProductRecord record;
  // Fails both for a product not in the list and for a model without a row.
  if (!list.ProductListFind(address, record)) return false;
  const std::string_view model = record.ModelText();
  // The first row whose model equals the text exactly wins, and a shared prefix does not match, so
  // VD-3-21 and VD-3 each find their own row.
  const auto row = std::find_if(ProductProgramTable.begin(), ProductProgramTable.end(),
                                [model](const ProductProgramRow& r) { return r.Model == model; });
  if (row == ProductProgramTable.end()) return false;
  CopyColumn(standard, row->Standard);
  CopyColumn(accessory, row->Accessory);
  CopyColumn(label, row->Label);
  return true;
}

int ModelOutputCount(std::string_view model) {
  // VD-3-21 and VD-3S-21 also begin with VD-3, so this test must come before the six-output one.
  if (StartsWithAny(model, {"VD-3-21", "VD-3S-21", "VD-5S-G"})) return 12;
  if (StartsWithAny(model, {"VD-2", "VD-3", "VD-4"})) return 6;
  // Any other model, the empty one included, counts as four outputs.
  return 4;
}

bool ModelHasSound(std::string_view model) {
  // Prefix match, so longer names beginning with VD-2S count as well, but plain VD-2 does not.
  return StartsWithAny(model, {"VD-1", "VD-2S", "VD-3S", "VD-4S-G", "VD-5S-G"});
}

bool ModelIsGSeries(std::string_view model) {
  // Exact match: a longer name that begins with one of these does not count.
  return IsAny(model, {"VD-3S-G", "VD-4S-G", "VD-5S-G"});
}

bool ModelHasDccSetup(std::string_view model) {
  return StartsWithAny(model, {"VD-2", "VD-3", "VD-4", "VD-5"});
}

bool ModelHasQvm(std::string_view model) {
  return StartsWithAny(model, {"VD-4", "VD-5"});
}

bool PowerSupplyIsEbx75(std::string_view model) {
  return model.starts_with("EBX-75");
}

int ModelOutputCount(const ProductList& list, ProductAddress address) {
  return ModelOutputCount(RecordOf(list, address).ModelText());
}
bool ModelHasSound(const ProductList& list, ProductAddress address) {
  return ModelHasSound(RecordOf(list, address).ModelText());
}
bool ModelIsGSeries(const ProductList& list, ProductAddress address) {
  return ModelIsGSeries(RecordOf(list, address).ModelText());
}
bool ModelHasDccSetup(const ProductList& list, ProductAddress address) {
  return ModelHasDccSetup(RecordOf(list, address).ModelText());
}
bool ModelHasQvm(const ProductList& list, ProductAddress address) {
  return ModelHasQvm(RecordOf(list, address).ModelText());
}
bool PowerSupplyIsEbx75(const ProductList& list, ProductAddress address) {
  return PowerSupplyIsEbx75(RecordOf(list, address).ModelText());
}

}  // namespace zk
