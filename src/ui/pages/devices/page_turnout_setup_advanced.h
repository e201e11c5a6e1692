#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The turnout module's timing and options: how long an output takes to
// move, how long the module waits after power-up, the two option bits and
// the defaults for all of them.
class PageTurnoutSetupAdvanced final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageTurnoutSetupAdvanced;

  explicit PageTurnoutSetupAdvanced(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

  // The power-up time the defaults give a module at `address`, so that
  // modules powered together do not all start at once.
  static std::uint16_t DefaultPowerUpTime(std::uint32_t address);

 private:
  void DrawOptions();
  void DrawActivationTime();
  void DrawPowerUpTime();
  void SetDefaults();
  void OpenSlider(bool activation);

  std::array<Widget, 10> b_{};
  std::array<Widget, 3> f_{};
  std::array<Widget, 2> r_{};
  bool withoutOption0_ = false;
  // What the screen shows; -1: nothing yet.
  int shownOptions_ = -1;
  int shownActivation_ = -1;
  int shownPowerUp_ = -1;
  int shownResponding_ = -1;
};

}  // namespace zk
