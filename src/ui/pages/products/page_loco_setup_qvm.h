#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The QVM module's two inputs on the selected locomotive: each one switches
// one of the locomotive's function buttons for a number of seconds. The
// inputs are shown and chosen only while QVM is on.
class PageLocoSetupQvm final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageLocoSetupQvm;
  static constexpr std::uint8_t kQvmOn = 0x04;
  static constexpr std::uint8_t kMaximumButton = 15;
  static constexpr std::int16_t kMinimumOnTime = 1, kMaximumOnTime = 20;

  explicit PageLocoSetupQvm(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // The input being edited, 1 or 2; kept when the page is left.
  int QvmInput() const { return input_; }

 private:
  void DrawGroup();
  void DrawPage();
  void ChooseInput(int input);
  void WriteInputs();
  void Leave();
  // The QvmInputs byte of the edited input's button number, and its on-time.
  std::size_t ButtonByte() const { return input_ == 1 ? 0 : 2; }
  std::size_t OnTimeByte() const { return ButtonByte() + 1; }

  std::array<Widget, 16> b_{};
  std::array<Widget, 8> f_{};
  // The chosen button's place in the grid, image 11 of the page's own file.
  Widget mark_{0, 0, 29, 20, 0, 11};
  int input_ = 1;
  std::uint8_t button_ = 0;
  // What the screen shows; -1: nothing yet.
  int shownQvmOptions_ = -1;
  std::array<int, 4> shownInputs_{-1, -1, -1, -1};
};

}  // namespace zk
