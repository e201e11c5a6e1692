#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// What the slider's value is applied to while the knob turns.
enum SliderKindValue : std::uint8_t {
  kSliderCallerReads = 0,
  kSliderBacklight = 7,
  kSliderTurnoutValue = 8,
};

enum SliderOutcome : std::uint8_t { kSliderDone = 1, kSliderCancelled = 2 };

// What a page asks of the slider before requesting it.
struct SliderRequest {
  std::int32_t value = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 100;
  std::int32_t scale = 100;  // percent; 100 shows the value itself
  std::uint8_t format = 0;   // 0 decimal, 1 tenths
  std::array<char, 24> title{};
  std::array<char, 4> unit{};
  std::uint8_t SliderKind = kSliderCallerReads;
  std::uint8_t speedTablePoint = 0;
  std::array<std::int16_t, 2> extraImages{-1, -1};
  std::uint32_t returnPage = kPageMain;
};

// A value in a range, set with the knob.
class PageSliderAdjust final : public ControllerPage {
 public:
  explicit PageSliderAdjust(Controller& controller) : ControllerPage(controller) {}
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
  std::int32_t* savedKnobTarget_ = nullptr;
  std::int32_t lastShown_ = 0;
  bool shown_ = false;
};

}  // namespace zk
