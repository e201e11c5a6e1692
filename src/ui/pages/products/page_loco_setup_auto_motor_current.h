#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// Has the selected locomotive measure its motor's full-load current: a
// countdown, then the locomotive runs forward at full speed while it
// measures, and the result becomes its motor current.
class PageLocoSetupAutoMotorCurrent final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageLocoSetupAutoMotorCurrent;
  static constexpr std::uint32_t kCountdownMs = 3500;
  static constexpr std::uint32_t kMeasureMs = 5000;

  enum MotorTestStepValue : std::uint8_t { TEST_IDLE = 0, TEST_COUNTDOWN = 1, TEST_WAITING = 2 };

  explicit PageLocoSetupAutoMotorCurrent(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  MotorTestStepValue MotorTestStep() const { return step_; }

 private:
  void CountdownPoll();
  void StartMeasurement();
  void WaitingPoll();
  void ResultArrived();
  void EndTest(const char* status);

  std::array<Widget, 7> b_{};
  std::array<Widget, 3> f_{};
  MotorTestStepValue step_ = TEST_IDLE;
  int shownCountdown_ = 0;
};

}  // namespace zk
