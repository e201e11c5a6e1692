#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The selected locomotive's DCC address and mode: with both mode flags
// clear the module answers its DCC address, which is typed on the number
// keyboard; the mode button sets or clears the flags. QVM models add one
// option of their inputs here.
class PageLocoSetupDcc final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageLocoSetupDccAnalog;
  static constexpr std::uint16_t kModeFlag = 0x4000;
  static constexpr std::uint16_t kSecondModeFlag = 0x8000;
  static constexpr std::int16_t kMinimumAddress = 1, kMaximumAddress = 9999;

  explicit PageLocoSetupDcc(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  // What the draw does after the fixed parts, and a mode change again: take
  // an address typed, else read the word (and the QVM option) back.
  void Refresh();
  void WriteDccWord(std::uint16_t word);
  bool QvmModel() const;

  std::array<Widget, 10> b_{};
  std::array<Widget, 2> f_{};
  // What the screen shows; -1: nothing yet.
  std::int32_t shownDccWord_ = -1;
  int shownQvmOptions_ = -1;
};

}  // namespace zk
