#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The "KE Buttons" pictures, twenty to a screen, one of which the user
// touches for a function button; the page that asked reads the choice when
// it is back.
class PageSelectButton final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageSelectButton;
  static constexpr int kPictures = 20;
  static constexpr int kColumns = 5;

  explicit PageSelectButton(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // Opens the page on its first screen; it returns to `returnPage`.
  void Choose(PageId returnPage);
  // The picture number chosen, given once; -1 after a cancel or while none was.
  int TakeChoice();
  int Screen() const { return screen_; }

 private:
  void DrawPictures();

  std::array<Widget, 7> b_{};
  std::array<Widget, 1> f_{};
  std::array<Widget, kPictures> pictures_{};
  int screen_ = 0;
  int count_ = 0;
  int choice_ = -1;
  PageId returnPage_ = kPageLocomotiveButtonSetup;
};

}  // namespace zk
