#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// Maintenance: remove products, reset a password, update the controller, DCC,
// and clearing the active locomotive list.
class PageTools final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageTools;

  explicit PageTools(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  std::array<Widget, 9> b_{};
  Widget title_{};
};

}  // namespace zk
