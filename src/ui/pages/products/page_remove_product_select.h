#pragma once

#include <array>
#include <cstdint>

#include "ui/operation_busy.h"
#include "ui/pages/page_base.h"

namespace zk {

// Removal: pick a category to choose the product to remove from, or remove
// every product at once.
class PageRemoveProductSelect final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageRemoveProductSelect;

  explicit PageRemoveProductSelect(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  enum class RemoveAll : std::uint8_t { Idle, Starting, Deleting };
  void Answered();
  void StartDeleting();
  void DeleteStep();

  std::array<Widget, 10> b_{};
  std::array<Widget, 2> f_{};
  Widget bar_{};
  RemoveAll step_ = RemoveAll::Idle;
  std::uint32_t total_ = 0;
  int shownPercent_ = 0;
  BusyHold busy_;
};

}  // namespace zk
