/*
 * Declares the knob slider dialog page. A caller fills Request before the page is requested, then
 * reads Request.value and SliderResult once it is back.
 */
#pragma once

#include <array>
#include <cstdint>

#include "ui/dialogs.h"
#include "ui/pages/page_base.h"

namespace zk {

// A value in a range, set with the knob.
class PageSliderAdjust final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageSliderAdjust;

  explicit PageSliderAdjust(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

  SliderRequest Request;
  std::uint8_t SliderResult = 0;

 private:
  void Finish(std::uint8_t result);
  void Release();
  void Apply(std::int32_t value);

  std::array<Widget, 6> b_{};
  std::array<Widget, 4> f_{};
  // The knob target that was active before PageLoad, restored by Release.
  std::int32_t* savedKnobTarget_ = nullptr;
  std::int32_t lastShown_ = 0;
  // False after PageLoad, so the first poll always draws even if the value has not changed.
  bool shown_ = false;
};

}  // namespace zk
