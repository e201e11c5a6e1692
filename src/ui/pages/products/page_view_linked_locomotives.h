#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The members of the selected locomotive's link, three to a screen, each
// with its picture, name and direction; touching a member's arrow turns that
// member alone.
class PageViewLinkedLocomotives final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageViewLinkedLocomotives;
  static constexpr int kRows = 3;

  explicit PageViewLinkedLocomotives(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;

  int Screen() const { return screen_; }

 private:
  void DrawList();
  void ClearList();
  void TurnMember(int position);

  std::array<Widget, 4> b_{};
  std::array<Widget, 3> f_{};
  std::array<Widget, kRows> indicators_{};
  std::array<Widget, kRows> labels_{};
  int screen_ = 0;
  bool nextShown_ = false;
  bool previousShown_ = false;
};

}  // namespace zk
