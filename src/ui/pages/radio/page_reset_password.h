#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// Clears the password of a product whose password is forgotten. The product
// proves the user has it in hand: power-cycled with its reset button
// pressed, it answers the broadcast query for a while, and the reset goes to
// the one that answered.
class PageResetPassword final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageResetPassword;

  explicit PageResetPassword(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  void DrawInstruction(const char* first);
  void Found();
  void End(const char* text, PageId returnPage);

  std::array<Widget, 6> b_{};
  std::array<Widget, 5> f_{};
  bool found_ = false;
};

}  // namespace zk
