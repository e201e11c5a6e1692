#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// A fixed screen of the power supply pages that no page opens: its pictures,
// "Ready", a zero and its title.
class PagePowerSupplySetupKE final : public ControllerPage {
 public:
  static constexpr PageId kId = kPagePowerSupplySetupKE;

  explicit PagePowerSupplySetupKE(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;

 private:
  std::array<Widget, 7> b_{};
  std::array<Widget, 5> f_{};
};

}  // namespace zk
