#pragma once

#include <array>
#include <cstdint>

#include "core/slider_target.h"
#include "ui/pages/page_base.h"

namespace zk {

// The selected locomotive's sound options: the chuff rate (a slider, or the
// three-way setting on G-series modules), the automatic compressor sounds,
// the option shown when the chuff rate is not in use, and the defaults. Each
// change goes to the locomotive at once; the setup page's save keeps it.
class PageLocoSetupAdvancedSound final : public ControllerPage, public SliderTarget {
 public:
  static constexpr PageId kId = kPageLocoSetupAdvancedSound;
  static constexpr std::uint8_t kDefaultChuffRate = 100;

  explicit PageLocoSetupAdvancedSound(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  // The chuff-rate slider: every step of the knob is heard at once.
  void ApplySliderValue(std::uint8_t kind, std::int32_t value) override;

 private:
  void DrawOptions(std::uint8_t options);
  void DrawChuffRate();
  void WriteOptions(std::uint8_t options);
  void WriteChuffRate(std::uint8_t rate);
  void OpenChuffRateSlider();

  std::array<Widget, 13> b_{};
  std::array<Widget, 3> f_{};
  std::array<Widget, 1> r_{};
  // What the screen shows; -1: nothing yet.
  int shownOptions_ = -1;
  int shownChuffRate_ = -1;
};

}  // namespace zk
