/*
 * Tests for the dialogs, driven through a controller fixture that shows pages and takes taps.
 * SetUp brings the controller up on the tools page, which then asks its questions under the ticket
 * `kAsker`. Each test opens a dialog, runs time so its page is shown, and taps a control named by
 * layout and record. It then reads the result with `Take`, which hands a result over once and
 * reports `None` after that. Leaving a dialog by home or help gives no result, and a slider whose
 * kind has a registered target sends knob values to it while it is open.
 */
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include "controller/controller_fixture.h"

namespace zk {
namespace {

// Layout names for `TapButton`; the number used with each selects one record of that layout.
constexpr const char* kKeyboard = "KE PageKeyboardAlphaNumeric";
constexpr const char* kNumeric = "KE PageKeyboardNumeric";
constexpr const char* kSlider = "KE PageSliderAdjust";
constexpr const char* kInformation = "KE PageInformation";

// The tools page asks; each dialog must come back to it with its result.
constexpr DialogTicket kAsker{kPageTools, 3};
// Same page as `kAsker` but a different second value, so an empty result here shows results are
// held per ticket, not per page.
constexpr DialogTicket kOtherQuestion{kPageTools, 4};

class DialogsTest : public test::ControllerFixture {
 protected:
  // The assert ends the test early if the tools page is not showing after 120 ms, so no case runs
  // from the wrong page.
  void SetUp() override {
    Start();
    Tap(160, 120);
    c_->Pages.RequestedPage = kPageTools;
    RunMs(120);
    ASSERT_EQ(Page(), kPageTools);
  }
  Dialogs& D() { return c_->AllPages.Dialogs; }
  // How the dialog is left: its accepting or its cancelling control.
  struct Exit {
    // Layout name and record of the control that ends the dialog.
    const char* layout;
    int record;
    // The outcome the asker must then read.
    DialogOutcome outcome;
  };
};

// Each case runs from the tools page left by the case before it, because every exit control must
// return there.
TEST_F(DialogsTest, EachKindReturnsToTheAskerWithItsResultOnce) {
  struct Case {
    const char* name;
    void (*open)(Dialogs&);
    Exit exit;
    DialogResult want;
  };
  const auto text = [](Dialogs& d) { d.EditText(kAsker, "Name", 0, 10); };
  const auto number = [](Dialogs& d) {
    NumericRequest r;
    r.maximum = 100;
    d.EditNumber(kAsker, r);
  };
  const auto slide = [](Dialogs& d) {
    SliderRequest r;
    r.value = 40;
    d.Slide(kAsker, r);
  };
  const auto ask = [](Dialogs& d) { d.Ask(kAsker, "Sure?", "Yes", "No"); };
  // Cases with `{}` expect the default `value` and `answer` of `DialogResult`. Both slider exits
  // expect the starting value 40, because the knob is not moved.
  const Case cases[] = {
      {"text accepted", text, {kKeyboard, 0, DialogOutcome::Accepted}, {}},
      {"text cancelled", text, {kKeyboard, 1, DialogOutcome::Cancelled}, {}},
      {"number accepted", number, {kNumeric, 13, DialogOutcome::Accepted}, {}},
      {"number cancelled", number, {kNumeric, 14, DialogOutcome::Cancelled}, {}},
      {"slider done", slide, {kSlider, 1, DialogOutcome::Accepted}, {.value = 40}},
      {"slider cancelled", slide, {kSlider, 3, DialogOutcome::Cancelled}, {.value = 40}},
      {"first answer",
       ask,
       {kInformation, 2, DialogOutcome::Accepted},
       {.answer = kAnswerFirstChosen}},
      {"third answer",
       ask,
       {kInformation, 3, DialogOutcome::Accepted},
       {.answer = kAnswerThirdChosen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open(D());
    RunMs(250);
    // Before any exit control is tapped the asker must find nothing.
    EXPECT_EQ(D().Take(kAsker).outcome, DialogOutcome::None);  // not ended yet
    TapButton(c.exit.layout, c.exit.record);
    ASSERT_EQ(Page(), kPageTools);
    // A question on the same page with another ticket must stay empty.
    EXPECT_EQ(D().Take(kOtherQuestion).outcome, DialogOutcome::None);
    const DialogResult got = D().Take(kAsker);
    EXPECT_EQ(got.outcome, c.exit.outcome);
    EXPECT_EQ(got.value, c.want.value);
    // Only the bits under the mask 0x70 are compared, so other bits in `answer` do not affect the
    // check.
    EXPECT_EQ(got.answer & 0x70, c.want.answer);
    EXPECT_EQ(D().Take(kAsker).outcome, DialogOutcome::None);  // given once
  }
}

// Numeric records 4 and 2 tapped in order, then accepting with record 13, must give 42, so the
// digits build up left to right.
TEST_F(DialogsTest, TypedTextAndNumberReachTheAsker) {
  D().EditText(kAsker, "Name", 0, 10);
  RunMs(250);
  TapKey(1);  // B
  TapButton(kKeyboard, 0);
  EXPECT_STREQ(D().Take(kAsker).text, "B");

  NumericRequest r;
  r.maximum = 100;
  D().EditNumber(kAsker, r);
  RunMs(250);
  TapButton(kNumeric, 4);
  TapButton(kNumeric, 2);
  TapButton(kNumeric, 13);
  EXPECT_EQ(D().Take(kAsker).value, 42);
}

// Both ways out run while a character has been typed, and the check is made only after the tools
// page is shown again.
TEST_F(DialogsTest, ADialogLeftByHomeOrHelpGivesNoResult) {
  const auto leaveByHome = [&] { c_->GoHome(); };
  const auto leaveByHelpThenHome = [&] {
    // Keyboard record 6 must lead to the help page, which the assert checks before going home.
    TapButton(kKeyboard, 6);
    ASSERT_EQ(Page(), kPageHelp);
    c_->GoHome();
  };
  // `std::function` lets the two lambdas, each of its own type, share one array.
  const std::function<void()> leaves[] = {leaveByHome, leaveByHelpThenHome};
  for (const auto& leave : leaves) {
    D().EditText(kAsker, "Name", 0, 10);
    RunMs(250);
    TapKey(1);
    leave();
    RunMs(250);
    ASSERT_EQ(Page(), kPageMain);
    c_->Pages.RequestedPage = kPageTools;
    RunMs(250);
    EXPECT_EQ(D().Take(kAsker).outcome, DialogOutcome::None);
  }
}

// A message names the page it returns to instead of a ticket.
TEST_F(DialogsTest, MessageReturnsToItsPageWithNoResult) {
  D().Message("Something happened.", kPageMain);
  RunMs(250);
  ASSERT_EQ(Page(), kPageInformation);
  TapButton(kInformation, 1);  // Exit
  EXPECT_EQ(Page(), kPageMain);
  // The return page gets no result, even under a ticket made from that page alone.
  EXPECT_EQ(D().Take(DialogTicket{kPageMain}).outcome, DialogOutcome::None);
}

TEST_F(DialogsTest, SliderKindsWithATargetApplyTheValueLive) {
  struct Target final : SliderTarget {
    void ApplySliderValue(std::uint8_t kind, std::int32_t value) override {
      lastKind = kind;
      lastValue = value;
    }
    // The kind of the last call, 0 until one arrives.
    std::uint8_t lastKind = 0;
    // -1 marks that no value has arrived.
    std::int32_t lastValue = -1;
  } target;
  // The kind registered with `SetSliderTarget` and then opened, so knob moves reach `target`.
  constexpr std::uint8_t kKind = 20;
  D().SetSliderTarget(kKind, target);
  SliderRequest r;
  r.SliderKind = kKind;
  D().Slide(kAsker, r);
  RunMs(250);
  // A knob value of 500 must reach the target as 50.
  c_->KnobValue = 500;
  RunMs(150);
  EXPECT_EQ(target.lastKind, kKind);
  EXPECT_EQ(target.lastValue, 50);
  // The caller's own kind reaches nobody.
  target.lastValue = -1;
  D().Slide(kAsker, SliderRequest{});
  RunMs(250);
  c_->KnobValue = 100;
  RunMs(150);
  EXPECT_EQ(target.lastValue, -1);
}

}  // namespace
}  // namespace zk
