/*
 * Runs a motor-current test on the selected locomotive as a state machine driven by the poll.
 * Start arms a countdown on the page timer. When the countdown ends, the measurement starts and
 * the same timer becomes its timeout. The reply is decoded per model family and shown. For models
 * other than the G series, the reply also becomes the stored motor current, and a fallback current
 * is written on failure or timeout.
 */
#include "ui/pages/products/page_loco_setup_auto_motor_current.h"

#include <algorithm>
#include <cstdio>

#include "core/soft_timers.h"
#include "products/product_catalogue.h"
#include "products/product_control.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kBattery = 1, kHelp = 2, kBack = 5, kStart = 6 };
enum : std::size_t { kTitle = 0, kStatus = 1, kCountdown = 2 };

constexpr std::uint16_t kWhite = 0xFFFF;
// The module measures at 600 mA and falls back to 200 mA when it cannot.
constexpr std::uint16_t kTestCurrent = 600, kFallbackCurrent = 200;
constexpr std::uint8_t kRunning = 1, kFailed = 255;
constexpr std::uint16_t kGFailed = 65535;
}  // namespace

void PageLocoSetupAutoMotorCurrent::PageLoad() {
  // Cut to the 31 characters of a file name, as the file is named.
  UseLayout("KE PageLocoSetupAutoMotorCurrent");
  LoadButtons(b_);
  LoadFields(f_);
  // Loading the page always starts idle, so a test left running is not resumed here.
  step_ = TEST_IDLE;
  shownCountdown_ = 0;
}

void PageLocoSetupAutoMotorCurrent::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Loco Auto Set Motor Current");
  for (std::size_t i = kBattery; i <= kStart; ++i) ui.DrawWidget(b_[i]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
}

void PageLocoSetupAutoMotorCurrent::PageTouch() {
  if (!IsPress() || c_.Control.SelectedLocomotive == nullptr) return;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageLocomotiveSetup;
  } else if (Pressed(b_[kStart]) && step_ == TEST_IDLE) {
    SoftTimer& timer = c_.Timers[kPageTimer];
    timer.SetPeriod(kCountdownMs);
    timer.Restart();
    c_.Ui.FillWidget(b_[kStart], kWhite);
    step_ = TEST_COUNTDOWN;
    c_.Ui.DrawLabel(f_[kStatus], "Testing...");
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageLocoSetupAutoMotorCurrent", kId);
  }
}

void PageLocoSetupAutoMotorCurrent::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  if (c_.Control.SelectedLocomotive == nullptr) return;
  switch (step_) {
    case TEST_IDLE:
      return;
    case TEST_COUNTDOWN:
      return CountdownPoll();
    case TEST_WAITING:
      return WaitingPoll();
  }
}

void PageLocoSetupAutoMotorCurrent::CountdownPoll() {
  const SoftTimer& timer = c_.Timers[kPageTimer];
  const auto left =
      static_cast<std::int64_t>(timer.period) - static_cast<std::int64_t>(timer.count);
  // The time left is rounded down to whole seconds. With kCountdownMs 3500 the label first reads
  // 3, and the measurement starts once the count passes 2500, when less than one second is left.
  const int seconds = static_cast<int>(std::max<std::int64_t>(left, 0) / 1000);
  if (seconds != shownCountdown_) {
    shownCountdown_ = seconds;
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%d", seconds);
    c_.Ui.DrawLabel(f_[kCountdown], text.data());
  }
  if (seconds == 0) StartMeasurement();
}

// The locomotive measures running forward; every model but the G series
// is given a safe current to run with meanwhile.
void PageLocoSetupAutoMotorCurrent::StartMeasurement() {
  ProductControl& control = c_.Control;
  LocomotiveSlot& selected = *control.SelectedLocomotive;
  // Bit 0 of Direction is set and sent only when it is clear, so a locomotive already set that way
  // gets no extra message.
  if ((selected.Direction & 1) == 0) {
    selected.Direction |= 1;
    control.SendDirection(selected);
  }
  if (!ModelIsGSeries(c_.Products, selected.SlotAddress)) {
    control.WriteConfigurationU16(kLocoConfigMotorCurrent, kTestCurrent, false);
  }
  control.StartMotorTest();
  // The arrived flag is cleared before asking, so a flag left over from an earlier reply is not
  // taken as this result.
  selected.SlotStatus &= static_cast<std::uint16_t>(~kSlotMotorTestArrived);
  control.AskMotorTestResult();
  c_.Ui.DrawLabel(f_[kStatus], "Loco Speed 100%");
  c_.Ui.DrawLabel(f_[kCountdown], "");
  SoftTimer& timer = c_.Timers[kPageTimer];
  timer.SetPeriod(kMeasureMs);
  timer.Restart();
  step_ = TEST_WAITING;
}

// A result in the same poll as the timeout gives way to the timeout.
void PageLocoSetupAutoMotorCurrent::WaitingPoll() {
  // A final result sets step_ to idle, which skips the timeout check. A still-running reply leaves
  // the step waiting, so the timer can still end the test.
  if ((c_.Control.SelectedLocomotive->SlotStatus & kSlotMotorTestArrived) != 0) ResultArrived();
  if (step_ == TEST_WAITING && c_.Timers[kPageTimer].Expired()) {
    c_.Control.WriteConfigurationU16(kLocoConfigMotorCurrent, kFallbackCurrent, false);
    EndTest("Error - Timeout");
  }
}

void PageLocoSetupAutoMotorCurrent::ResultArrived() {
  ProductControl& control = c_.Control;
  const auto& r = control.MotorTestReply;
  // A still-running reply only asks again.
  if (r[0] == kRunning) {
    control.AskMotorTestResult();
    return;
  }
  std::array<char, 16> text{};
  if (ModelIsGSeries(c_.Products, control.SelectedLocomotive->SlotAddress)) {
    // The G series reports in mA and keeps the result to itself.
    const int result = r[0] + 256 * r[1];
    if (result == kGFailed) return EndTest("Test Failed");
    std::snprintf(text.data(), text.size(), "%dmA", result);
    return EndTest(text.data());
  }
  if (r[0] == kFailed) {
    control.WriteConfigurationU16(kLocoConfigMotorCurrent, kFallbackCurrent, false);
    return EndTest("Test Failed");
  }
  LocomotiveConfiguration& configuration = control.LocomotiveConfiguration;
  // Other models report in tens of mA, so a reply of 45 stores and shows 450 mA.
  configuration.MotorCurrent = static_cast<std::uint16_t>(r[0] * 10);
  control.WriteConfigurationU16(kLocoConfigMotorCurrent, configuration.MotorCurrent);
  std::snprintf(text.data(), text.size(), "%dmA", configuration.MotorCurrent);
  EndTest(text.data());
}

void PageLocoSetupAutoMotorCurrent::EndTest(const char* status) {
  c_.Ui.DrawLabel(f_[kStatus], status);
  c_.Ui.DrawWidget(b_[kStart]);
  step_ = TEST_IDLE;
}

}  // namespace zk
