/*
 * Tests the catalogue's model predicates, first on model strings and then on addresses looked up
 * in a stored product list. It also tests the program lookup, which fills three name fields for an
 * address. The cases show that model matching is case-sensitive, and that an unknown or empty
 * model gives 4 outputs and no features. An address missing from the list behaves like an empty
 * model.
 */
#include "products/product_catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "list_fixture.h"

namespace zk {
namespace {

using test::Product;
using test::ProductListFixture;

TEST(ProductCatalogue, LocomotiveModelPredicates) {
  const struct {
    const char* model;
    int outputs;
    bool sound, gSeries, dcc, qvm;
  } cases[] = {
      {"VD-1", 4, true, false, false, false},     {"VD-2", 6, false, false, true, false},
      {"VD-2S", 6, true, false, true, false},     {"VD-3", 6, false, false, true, false},
      {"VD-3S", 6, true, false, true, false},     {"VD-3-21", 12, false, false, true, false},
      {"VD-3S-21", 12, true, false, true, false}, {"VD-3S-G", 6, true, true, true, false},
      {"VD-4", 6, false, false, true, true},      {"VD-4S-G", 6, true, true, true, true},
      {"VD-5", 4, false, false, true, true},      {"VD-5S-G", 12, true, true, true, true},
      {"VD-4S-GX", 6, true, false, true, true},   {"vd-3s", 4, false, false, false, false},
      {"XT-1", 4, false, false, false, false},    {"", 4, false, false, false, false},
  };
  for (const auto& c : cases) {
    // For example, VD-3S-21 has 12 outputs and sound, while the lower-case vd-3s matches no model
    // and falls back to 4 outputs with no features.
    EXPECT_EQ(ModelOutputCount(c.model), c.outputs) << c.model;
    EXPECT_EQ(ModelHasSound(c.model), c.sound) << c.model;
    EXPECT_EQ(ModelIsGSeries(c.model), c.gSeries) << c.model;
    EXPECT_EQ(ModelHasDccSetup(c.model), c.dcc) << c.model;
    EXPECT_EQ(ModelHasQvm(c.model), c.qvm) << c.model;
  }
  EXPECT_TRUE(PowerSupplyIsEbx75("EBX-75"));
  // EBX-75R counts as well as EBX-75, so the check is not an exact match; lower case does not
  // count.
  EXPECT_TRUE(PowerSupplyIsEbx75("EBX-75R"));
  EXPECT_FALSE(PowerSupplyIsEbx75("EBX-56"));
  EXPECT_FALSE(PowerSupplyIsEbx75("ebx-75"));
}

TEST_F(ProductListFixture, PredicatesOnAnAddressReadItsRecord) {
  StoreList({Product(1, "Mogul", PRODUCT_LOCOMOTIVE, "VD-4S-G"),
             Product(2, "Yard supply", PRODUCT_POWER_SUPPLY, "EBX-75")});
  // By address, the stored model drives the same predicates: VD-4S-G gives 6 outputs, sound, G
  // series, DCC setup and QVM.
  EXPECT_EQ(ModelOutputCount(list, 1), 6);
  EXPECT_TRUE(ModelHasSound(list, 1));
  EXPECT_TRUE(ModelIsGSeries(list, 1));
  EXPECT_TRUE(ModelHasDccSetup(list, 1));
  EXPECT_TRUE(ModelHasQvm(list, 1));
  EXPECT_TRUE(PowerSupplyIsEbx75(list, 2));
  // Not in the list: an empty model.
  EXPECT_EQ(ModelOutputCount(list, 9), 4);
  EXPECT_FALSE(ModelHasSound(list, 9));
  EXPECT_FALSE(ModelHasQvm(list, 9));
  EXPECT_FALSE(PowerSupplyIsEbx75(list, 9));
}

TEST_F(ProductListFixture, ProgramLookupWritesOnlyTheRowsColumns) {
  StoreList({Product(1, "a", PRODUCT_LOCOMOTIVE, "VD-2"),
             Product(2, "b", PRODUCT_ACCESSORY_MODULE, "XT-1S"),
             Product(3, "c", PRODUCT_LOCOMOTIVE, "VD-4"),
             Product(4, "d", PRODUCT_LOCOMOTIVE, "vd-2"),
             Product(5, "e", PRODUCT_ACCESSORY_MODULE, "XT-1b")});
  const struct {
    ProductAddress address;
    bool found;
    const char *standard, *accessory, *label;
  } cases[] = {
      {1, true, "PR2384", "PR2453", "Locomotive"},
      {2, true, "-", "PR2449", "-"},
      {3, false, "-", "-", "-"},
      {4, false, "-", "-", "-"},
      {5, true, "PR2486", "PR2475", "Turnout"},
      {9, false, "-", "-", "-"},
  };
  for (const auto& c : cases) {
    // Each field starts as "-" followed by zeros, so a field the lookup leaves untouched still
    // reads "-". This shows which columns each row writes.
    ProgramName standard{'-'}, accessory{'-'}, label{'-'};
    // Address 2 is found but writes only the accessory program. The VD-4 at 3 and the lower-case
    // vd-2 at 4 are not found, and 9 is not in the list.
    EXPECT_EQ(ProductProgramLookup(list, c.address, standard, accessory, label), c.found);
    EXPECT_STREQ(standard.data(), c.standard) << c.address;
    EXPECT_STREQ(accessory.data(), c.accessory) << c.address;
    EXPECT_STREQ(label.data(), c.label) << c.address;
  }
}

}  // namespace
}  // namespace zk
