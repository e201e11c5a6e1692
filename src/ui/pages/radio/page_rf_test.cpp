/*
 * Shows the radio test screen as fixed texts. PageLoad reads one frame button and nine fields from
 * the layout, and PageDraw writes each kTexts entry into the field with the same index.
 */
#include "ui/pages/radio/page_rf_test.h"

namespace zk {

namespace {
constexpr std::array<const char*, 9> kTexts = {
    "RF Test",
    "Path 0 - XXXX : XXXX",
    "Path 1 - XXXX : XXXX",
    "Path 2 - XXXX : XXXX",
    "Path 3 - XXXX : XXXX",
    "Path 4 - XXXX : XXXX",
    "State = 0, Chng. = 0",
    "Signal Strength = 0",
    "Timeout = 0, CSMA = 0",
};
}  // namespace

void PageRfTest::PageLoad() {
  UseLayout("KE PageRfTest");
  LoadButtons(std::span(&frame_, 1));
  LoadFields(f_);
}

void PageRfTest::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(frame_);
  for (std::size_t i = 0; i < kTexts.size(); ++i) c_.Ui.DrawLabel(f_[i], kTexts[i]);
}

}  // namespace zk
