#pragma once

#include <array>
#include <cstdint>

#include "ui/operation_busy.h"
#include "ui/pages/page_base.h"

namespace zk {

struct ProductRecord;

// Follows a product record being added to the list: the storage work it
// takes on a bar, then the return button.
class PageProgress final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageProgress;

  explicit PageProgress(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // The caller names the record and the page to return to, then requests
  // this page.
  void StartAppend(const ProductRecord& record, PageId returnPage);

 private:
  enum class Step : std::uint8_t { Idle, Start, Following, Finish };
  void Start();
  void Follow();
  void Finish();

  std::array<Widget, 4> b_{};
  std::array<Widget, 2> f_{};
  Widget bar_{};
  Step step_ = Step::Idle;
  std::array<std::uint8_t, 116> record_{};
  PageId returnPage_ = kPageMain;
  std::uint32_t total_ = 1;
  int shownPercent_ = 0;
  BusyHold busy_;
};

}  // namespace zk
