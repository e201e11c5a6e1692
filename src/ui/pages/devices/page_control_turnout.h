#pragma once

#include <array>
#include <cstdint>

#include "devices/accessory_control.h"
#include "ui/pages/page_base.h"

namespace zk {

class PageTurnoutInformation;
struct ProductRecord;

// Where the user throws the four outputs of the turnout module under
// control and sees each one's position, with the way to its setup, its
// information and faults, and to another product.
class PageControlTurnout final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageControlTurnout;

  PageControlTurnout(PageContext& context, PageTurnoutInformation& information)
      : ControllerPage(context, kId), information_(information) {}

  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

  // The picture of an output in `style` at `position`; `shown` when the
  // pair has none.
  static std::uint16_t OutputImage(std::uint8_t style, std::uint8_t position, std::uint16_t shown);

 private:
  void DrawOutput(std::size_t n);
  void DrawNames(bool force);
  void LeaveFor(PageId next);

  PageTurnoutInformation& information_;
  std::array<Widget, 13> b_{};
  std::array<Widget, 6> f_{};
  // What the screen shows; -1 and empty names: nothing yet.
  std::array<int, kAccessoryOutputs> shownPosition_{};
  std::array<int, kAccessoryOutputs> shownStyle_{};
  std::array<std::array<char, kOutputNameField>, kAccessoryOutputs> shownNames_{};
  bool namesShown_ = false;
  int shownFault_ = -1;
  int shownResponding_ = -1;
};

}  // namespace zk
