#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// What the power supply under control is and how it is doing: its program
// and hardware with their revisions, its fault with help on it, and its two
// readings.
class PagePowerSupplyInformation final : public ControllerPage {
 public:
  static constexpr PageId kId = kPagePowerSupplyInformation;

  explicit PagePowerSupplyInformation(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  // The home button lets the supply go, as from its control page.
  void PageLeave() override;

  // The level bar's value: the reading above 60, 0 below.
  static std::uint32_t LevelBar(std::uint16_t levelReading);

 private:
  void DrawProductInfo();

  std::array<Widget, 8> b_{};
  std::array<Widget, 7> f_{};
  std::array<Widget, 2> r_{};
  // What the screen shows; -1: nothing yet.
  int shownResponding_ = -1;
  int shownFault_ = -1;
  int shownPercent_ = -1;
  int shownLevel_ = -1;
};

}  // namespace zk
