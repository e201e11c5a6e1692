#pragma once

#include <array>

#include "ui/operation_busy.h"
#include "ui/pages/page_base.h"

namespace zk {

// The product picked for removal, with its picture: yes removes it from the
// list and tells it so, no goes back to the tools page.
class PageRemoveProductConfirm final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageRemoveProductConfirm;

  explicit PageRemoveProductConfirm(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  void StartRemoval();

  std::array<Widget, 5> b_{};
  std::array<Widget, 3> f_{};
  Widget bar_{};
  bool removing_ = false;
  int shownProgress_ = 0;
  BusyHold busy_;
};

}  // namespace zk
