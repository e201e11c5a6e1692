#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The selected locomotive's speed curve: 21 points, one for every 5 % of
// the knob, drawn as a column each. The selected point is adjusted with the
// slider; the locomotive follows while the knob turns.
class PageLocoSetupSpeedTable final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageLocoSetupSpeedTable;
  static constexpr std::size_t kPoints = 21;

  explicit PageLocoSetupSpeedTable(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // Kept when the page is left, so the user comes back to the same point.
  std::size_t SelectedPoint = 10;

 private:
  void DrawColumn(std::size_t point, bool selected);
  void DrawCurve();
  void DrawSelectionChange();
  void OpenSlider();

  std::array<Widget, 14> b_{};
  std::array<Widget, 1> f_{};
  // The page's own two widgets: the empty column and the point mark.
  Widget column_{};
  Widget mark_{};
  std::array<int, kPoints> drawn_{};
  std::size_t highlighted_ = 10;
};

}  // namespace zk
