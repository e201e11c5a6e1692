#pragma once

#include <array>
#include <cstdint>

#include "products/product_catalogue.h"
#include "ui/operation_busy.h"
#include "ui/pages/page_base.h"

namespace zk {

// Puts a new program into a product: the program file its model calls for
// goes over the air like any copied file, is read back, and then the
// product's programmer installs it.
class PageProgramUpdate final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageProgramUpdate;

  explicit PageProgramUpdate(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  enum class Step : std::uint8_t {
    Idle = 0,
    Classify = 1,
    Choice = 2,
    CompareRecord = 3,
    RecordWritten = 4,
    TakeControl = 5,
    LookedUp = 6,
    Deleting = 7,
    Sending = 8,
    Verifying = 9,
    Pausing = 10,
    StartProgrammer = 11,
    Programming = 12,
  };

  void TakeChosenProduct();
  void DrawProduct();
  void DrawProgress(int value);
  void ShowRunning(bool running);
  void StartUpdate();
  void Advance();
  void Classify();
  void AfterChoice();
  void CompareRecord();
  void TakeControl();
  void LookedUp();
  void StartSend();
  void Fail(const char* text);
  void Finished();

  std::array<Widget, 6> b_{};
  std::array<Widget, 9> f_{};
  Widget bar_{};
  Step step_ = Step::Idle;
  std::uint32_t product_ = 0;
  // Bit 0: the accessory program was chosen.
  std::uint8_t choice_ = 0;
  ProgramName standard_{};
  ProgramName accessory_{};
  ProgramName label_{};
  int programFile_ = -1;
  int shownProgress_ = -1;
  BusyHold busy_;
};

}  // namespace zk
