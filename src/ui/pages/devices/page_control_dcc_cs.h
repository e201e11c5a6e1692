#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

class PageProductBasicSetup;

// The DCC command station under control: its picture and name, its fault
// marker, and the ways to its basic setup, its information and another
// product.
class PageControlDccCs final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageControlDccCs;

  PageControlDccCs(PageContext& context, PageProductBasicSetup& basicSetup)
      : ControllerPage(context, kId), basicSetup_(basicSetup) {}

  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

 private:
  void OpenSetup();
  void LeaveFor(PageId next);

  PageProductBasicSetup& basicSetup_;
  std::array<Widget, 8> b_{};
  std::array<Widget, 2> f_{};
  int shownFault_ = -1;
};

}  // namespace zk
