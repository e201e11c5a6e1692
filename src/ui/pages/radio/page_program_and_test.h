#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// The production test station's screen: its texts in their fields, nothing
// to touch.
class PageProgramAndTest final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageProgramAndTest;

  explicit PageProgramAndTest(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;

 private:
  Widget frame_{};
  std::array<Widget, 3> f_{};
};

}  // namespace zk
