/*
 * Draws a fixed screen: all five layout buttons, the title in f_[0] and the four button names in
 * f_[1] to f_[4], with no poll or touch handling.
 */
#include "ui/pages/products/page_real_button_setup.h"

namespace zk {

void PageRealButtonSetup::PageLoad() {
  UseLayout("KE PageRealButtonSetup");
  LoadButtons(b_);
  LoadFields(f_);
}

void PageRealButtonSetup::PageDraw() {
  ClearScreen();
  for (const Widget& b : b_) c_.Ui.DrawWidget(b);
  c_.Ui.DrawLabel(f_[0], "Real Button Setup");
  constexpr std::array<const char*, 4> kLabels{"Button 1", "Button 2", "Button 3", "Button 4"};
  for (std::size_t i = 0; i < kLabels.size(); ++i) c_.Ui.DrawLabel(f_[i + 1], kLabels[i]);
}

}  // namespace zk
