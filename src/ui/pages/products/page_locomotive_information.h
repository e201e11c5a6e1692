#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/pages/page_base.h"

namespace zk {

// The text and the help topic of a locomotive's fault word; `model` tells
// the outputs apart. A topic may be empty: there is none to open.
struct LocomotiveFault {
  std::array<char, 40> text{};
  const char* topic = "";
};
LocomotiveFault DescribeLocomotiveFault(std::uint16_t faultWord, std::string_view model);

// What the selected locomotive reports of itself: its faults and warnings
// with their help, three readings as bars, and its program and hardware.
class PageLocomotiveInformation final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageLocomotiveInformation;
  // The hardware line is composed in at most this many characters.
  static constexpr std::size_t kHardwareLineChars = 35;

  explicit PageLocomotiveInformation(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  // Home: the next visit comes from the control page again.
  void PageLeave() override { ReturnPage = kPageControlLocomotive; }

  // Where the back button leads; a page other than the control page sets it
  // before it opens this one, and it is the control page again afterwards.
  PageId ReturnPage = kPageControlLocomotive;

 private:
  void DrawLevel();
  void DrawPercent();
  void DrawVoltage();
  void DrawFault();
  void DrawIdentification();
  // The selected locomotive's model; empty without a product record.
  std::array<char, 32> Model() const;

  std::array<Widget, 9> b_{};
  std::array<Widget, 8> f_{};
  std::array<Widget, 3> r_{};
  bool forgetShown_ = true;
  // What the screen shows, so that a poll redraws only what changed; -1:
  // nothing yet.
  int shownLevel_ = -1;
  int shownPercent_ = -1;
  int shownVoltage_ = -1;
  int shownFault_ = -1;
};

}  // namespace zk
