#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The selected locomotive's motor: its full-load current, set with the
// slider or measured by the locomotive itself, and four on/off settings of
// the module.
class PageLocomotiveSetupAdvanced2 final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageLocomotiveSetupAdvanced2;

  explicit PageLocomotiveSetupAdvanced2(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  void TakeDialogs();
  void SetDefaults();
  void AnswerAutoQuestion();
  void OpenCurrentSlider();
  bool GSeries() const;

  std::array<Widget, 13> b_{};
  std::array<Widget, 2> f_{};
  std::array<Widget, 1> r_{};
  // The answer to "Use auto set?", acted on by the next poll.
  std::uint16_t autoAnswer_ = 0;
  bool autoAnswered_ = false;
  // What the screen shows; -1: nothing yet.
  int shownCurrent_ = -1;
  int shownOption3_ = -1;
  int shownOption9_ = -1;
  int shownOptions_ = -1;
};

}  // namespace zk
