#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// The four real buttons of the handheld, named on the screen; it shows them
// and takes no touch.
class PageRealButtonSetup final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageRealButtonSetup;

  explicit PageRealButtonSetup(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;

 private:
  std::array<Widget, 5> b_{};
  std::array<Widget, 5> f_{};
};

}  // namespace zk
