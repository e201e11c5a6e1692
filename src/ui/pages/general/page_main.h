#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// The home page: locomotives, turnouts, accessories, search, setup, tools,
// stop all and help.
class PageMain final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageMain;

  explicit PageMain(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  std::array<Widget, 11> b_{};
  Widget title_{};
};

}  // namespace zk
