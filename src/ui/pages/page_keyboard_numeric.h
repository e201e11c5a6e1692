#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// What a page asks of the number keyboard before requesting it.
struct NumericRequest {
  std::array<std::array<char, 28>, 3> texts{};  // the prompt and two further lines
  std::int16_t minimum = 0;
  std::int16_t maximum = 0;
  std::uint32_t returnPage = kPageMain;
};

// The on-screen number keyboard: digits, sign, point, backspace, OK, cancel.
class PageKeyboardNumeric final : public ControllerPage {
 public:
  static constexpr std::size_t kMaxTyped = 8;

  explicit PageKeyboardNumeric(Controller& controller) : ControllerPage(controller) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

  // The controller's reading of a typed number: only the whole part counts,
  // each '-' flips the sign, and the size is held at 32767.
  static std::int16_t ParseNumber(const char* text);

  NumericRequest Request;
  std::int16_t NumericValue = 0;
  std::uint8_t NumericResult = 0;

 private:
  std::array<Widget, 21> b_{};
  std::array<Widget, 4> f_{};
  std::array<char, kMaxTyped + 1> typed_{};
};

}  // namespace zk
