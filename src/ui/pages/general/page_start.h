#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// Shown at power-up until the screen is touched; its picture steps every 2 s.
class PageStart final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageStart;

  explicit PageStart(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  std::array<Widget, 6> b_{};
  std::array<Widget, 5> f_{};
  std::uint8_t pictureStep_ = 0;
};

}  // namespace zk
