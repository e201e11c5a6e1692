#pragma once

#include <array>

#include "ui/operation_busy.h"
#include "ui/pages/page_base.h"

namespace zk {

// The radio search for products not yet in the list: one found product is
// added, with its picture, per search.
class PageSearchForNewProducts final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageSearchForNewProducts;

  explicit PageSearchForNewProducts(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  void StartSearch(const char* password);
  void ShowIdleButtons();

  std::array<Widget, 7> b_{};
  std::array<Widget, 2> f_{};
  Widget bar_{};
  bool started_ = false;
  bool idleButtons_ = false;
  bool passwordEnabled_ = false;
  std::array<char, 26> shownText_{};
  int shownProgress_ = 0;
  BusyHold busy_;
};

}  // namespace zk
