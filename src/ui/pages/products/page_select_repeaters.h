#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// Up to four repeaters the radio may route through, each chosen on the
// product selection page; the setup page keeps them with the configuration.
class PageSelectRepeaters final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageSelectRepeaters;

  explicit PageSelectRepeaters(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  void TakeChosen();
  void DrawList();
  void Leave();
  void Remove(int place);

  std::array<Widget, 14> b_{};
  std::array<Widget, 5> f_{};
  int count_ = 0;
};

}  // namespace zk
