#pragma once

#include <cstdint>

#include "core/page_id.h"

namespace zk {

// What the product selection page is asked to choose.
enum ProductSelectPurposeValue : std::uint8_t {
  kSelectLocomotive = 0,
  kSelectTurnout = 1,
  kSelectAccessory = 2,
};

// What the selection pages are asked for, and where they go back to.
class ProductSelection {
 public:
  void ChooseLocomotive(PageId returnPage);
  void ChooseProduct(ProductSelectPurposeValue purpose, PageId returnPage);
  // The repeater page starts with no repeater picked.
  void ClearRepeaterTarget();
};

}  // namespace zk
