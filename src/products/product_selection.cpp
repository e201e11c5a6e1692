#include "products/product_selection.h"

namespace zk {

// The selection and repeater pages are not there yet; nothing is chosen.
void ProductSelection::ChooseLocomotive(PageId) {}
void ProductSelection::ChooseProduct(ProductSelectPurposeValue, PageId) {}
void ProductSelection::ClearRepeaterTarget() {}

}  // namespace zk
