#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

// Stop every locomotive (zero speed) or switch off every power supply
// (power off), here and on the other hand controllers in the product list.
class PageStopAll final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageStopAll;

  explicit PageStopAll(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  bool Finished() const { return finished_; }

 private:
  void Start(std::uint8_t type);

  std::array<Widget, 6> b_{};
  Widget status_{};
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace zk
