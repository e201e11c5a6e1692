#include "ui/pages/radio/page_program_and_test.h"

namespace zk {

namespace {
// "Progam" as the station's screen has always shown it.
constexpr std::array<const char*, 3> kTexts = {"Progam and Test", "Status", "RF Strength: 0"};
}  // namespace

void PageProgramAndTest::PageLoad() {
  UseLayout("KE PageProgramAndTest");
  LoadButtons(std::span(&frame_, 1));
  LoadFields(f_);
}

void PageProgramAndTest::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(frame_);
  for (std::size_t i = 0; i < kTexts.size(); ++i) c_.Ui.DrawLabel(f_[i], kTexts[i]);
}

}  // namespace zk
