#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// What the DCC command station under control is and how it fares: its
// fault with help on it, its two readings, its program and hardware.
class PageDccCsInformation final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageDccCsInformation;

  explicit PageDccCsInformation(PageContext& context) : ControllerPage(context, kId) {}

  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // The help topic of the fault word's lowest fault, or null when only
  // faults without a topic are set.
  static const char* FaultTopic(std::uint16_t faultWord);

 private:
  void DrawProductInfo();

  std::array<Widget, 8> b_{};
  std::array<Widget, 7> f_{};
  std::array<Widget, 2> r_{};
  int shownFault_ = -1;
  int shownPercent_ = -1;
  int shownLevel_ = -1;
};

}  // namespace zk
