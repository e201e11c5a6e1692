#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// Shows its layout's first element and nothing more: no page opens it and
// it takes no touch.
class PageFileManager final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageFileManager;

  explicit PageFileManager(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;

 private:
  std::array<Widget, 1> b_{};
};

}  // namespace zk
