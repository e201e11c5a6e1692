#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// What the turnout or accessory module under control is: its program and
// hardware with their revisions, and its faults, with help on each fault.
class PageTurnoutInformation final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageTurnoutInformation;

  explicit PageTurnoutInformation(PageContext& context) : ControllerPage(context, kId) {}
  // Shown for the control page `returnPage` (turnout or accessory), which
  // its back button returns to.
  void Open(PageId returnPage);

  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

  // The help topic of the fault word's fault.
  static void FaultTopic(std::uint16_t faultWord, std::span<char> out);

 private:
  void DrawFault();
  void DrawProductInfo();
  void LeaveFor(PageId next);

  std::array<Widget, 6> b_{};
  std::array<Widget, 6> f_{};
  PageId returnPage_ = kPageControlTurnout;
  int shownFault_ = -1;
  int shownResponding_ = -1;
};

}  // namespace zk
