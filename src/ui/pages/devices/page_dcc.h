#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

class PageProgress;

// DCC locomotives: one is added to the product list by its DCC address, and
// the progress page follows the record into storage.
class PageDcc final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageDcc;

  PageDcc(PageContext& context, PageProgress& progress)
      : ControllerPage(context, kId), progress_(progress) {}

  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  void AddLocomotive(int dccAddress);

  PageProgress& progress_;
  std::array<Widget, 5> b_{};
  Widget title_{};
};

}  // namespace zk
