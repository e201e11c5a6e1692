#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// The radio test screen: its texts in their fields, nothing to touch.
class PageRfTest final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageRfTest;

  explicit PageRfTest(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;

 private:
  Widget frame_{};
  std::array<Widget, 9> f_{};
};

}  // namespace zk
