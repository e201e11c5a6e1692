#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// How the selected locomotive answers the knob: its start and top speed and
// how fast it speeds up and slows down, each set with the slider, and the
// defaults for all four.
class PageLocomotiveSetupAdvanced1 final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageLocomotiveSetupAdvanced1;

  explicit PageLocomotiveSetupAdvanced1(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  // A value in tenths, its bar and its text; drawn when it changed.
  struct Shown {
    std::size_t bar;
    std::size_t label;
    const char* unit;
    int value = -1;
  };
  void TakeDialogs();
  void SetDefaults();
  void DrawValue(Shown& shown, int value);
  void OpenSlider(std::uint8_t tag, const char* title, int value, int minimum, int maximum);

  std::array<Widget, 12> b_{};
  std::array<Widget, 5> f_{};
  std::array<Widget, 4> r_{};
  std::array<Shown, 4> shown_{};
};

}  // namespace zk
