#pragma once

#include <array>

#include "ui/pages/page_base.h"

namespace zk {

struct ProductRecord;

// The product list as pictures, six at a time, filtered by what the page
// that opened it asks for; the choice goes back to that page, or starts the
// control of the product chosen.
class PageSelectProduct final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageSelectProduct;

  explicit PageSelectProduct(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  void DrawList(bool clearList);
  void DrawTitle(const char* text);
  void DrawTile(int i);
  void ShowIf(bool shown, const Widget& w);
  void TileChosen(int i);
  void ChooseLocomotive(const ProductRecord& record);
  void ChooseAccessory(const ProductRecord& record);
  void ChooseTurnout(const ProductRecord& record, PageId controlPage);

  std::array<Widget, 8> b_{};
  std::array<Widget, 7> f_{};
  int shownLinkPosition_ = 0;
  bool finishShown_ = false;
};

}  // namespace zk
