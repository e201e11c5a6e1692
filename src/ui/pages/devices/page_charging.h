#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The battery charger's state and fault, with the battery gauge. The
// simulator has no charger: the page says so.
class PageCharging final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageCharging;

  explicit PageCharging(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // The texts of a charger state and fault; null where the text stays as it was.
  static const char* StateText(std::uint8_t state);
  static const char* FaultText(std::uint8_t fault);

 private:
  std::array<Widget, 5> b_{};
  std::array<Widget, 5> f_{};
  int shownState_ = -1;
  int shownFault_ = -1;
  std::uint8_t phase_ = 0;
  std::uint8_t tickSeen_ = 1;
};

}  // namespace zk
