#pragma once

#include <array>
#include <cstdint>

#include "ui/dialogs.h"
#include "ui/pages/page_base.h"

namespace zk {

// The on-screen number keyboard: digits, sign, point, backspace, OK, cancel.
class PageKeyboardNumeric final : public ControllerPage {
 public:
  static constexpr std::size_t kMaxTyped = 8;

  static constexpr PageId kId = kPageKeyboardNumeric;

  explicit PageKeyboardNumeric(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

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
