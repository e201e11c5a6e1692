#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// Where the user switches the power supply under control on and off and
// sees whether it reports a fault, with the ways to its setup, its
// information and to another product.
class PageControlPowerSupply final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageControlPowerSupply;

  explicit PageControlPowerSupply(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

 private:
  void DrawOutput();
  void LeaveFor(PageId next);

  std::array<Widget, 9> b_{};
  std::array<Widget, 2> f_{};
  // What the screen shows; -1: nothing yet.
  int shownFault_ = -1;
  int shownResponding_ = -1;
};

}  // namespace zk
