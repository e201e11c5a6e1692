#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// Five locomotive names around a position the knob moves through the
// product list; the middle one is chosen. It works for the product selection
// page that opens it: its return page, its link and its removal pick.
class PageKnobSelectList final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageKnobSelectList;
  static constexpr int kRows = 5;

  explicit PageKnobSelectList(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  // Home: the knob drives again what it drove before.
  void PageLeave() override { c_.KnobTarget = replacedKnobTarget_; }

 private:
  void DrawList();
  void Select();
  void Back();

  std::array<Widget, 6> b_{};
  Widget title_{};
  std::array<Widget, kRows> rows_{};
  int count_ = 0;
  int position_ = 0;
  std::int32_t* replacedKnobTarget_ = nullptr;
  bool finishShown_ = false;
  int shownLinkPosition_ = 0;
};

}  // namespace zk
