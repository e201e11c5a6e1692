/*
 * Checks how window mouse events become controller inputs. A press inside the screen area sets a
 * pending touch at screen coordinates, and a press on a knob area holds knob up or down. The home
 * and upload areas return a button. Releases, moves, held-knob ticks, wheel steps and zoom
 * reversal are each checked at their edge values. Inputs gives each case fresh touch, knob and
 * button state, and the mapping functions change it through target().
 */
#include "shell/input_mapping.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

// The tests read the mapping functions' changes back from these fields after each call.
struct Inputs {
  TouchInput touch;
  std::uint16_t knob = 0;
  std::uint16_t up = 0;
  std::uint16_t down = 0;
  InputTarget target() { return {touch, knob, up, down}; }
};

struct PressCase {
  int x, y;
  bool touched;
  int touchX, touchY;
  bool up, down;
  PressedButton button;
};

TEST(InputMapping, PressMapsScreenKnobAndButtons) {
  constexpr auto kNone = PressedButton::kNone;
  // The screen covers window (43, 120) to (362, 359), and a screen position is the window position
  // minus that corner: (44, 121) is (1, 1) and (362, 359) is (319, 239). Screen column 0 and row 0
  // take no press. Home takes x 260 and 310 but not 311. Knob-up takes (120, 450) and (285, 530)
  // but not x 119 or y 531. Knob-down runs from y 560 to 630. Upload takes x 0 to 70 around y 600
  // to 669.
  const PressCase cases[] = {
      {44, 121, true, 1, 1, false, false, kNone},       // first pixel that takes a press
      {362, 359, true, 319, 239, false, false, kNone},  // last screen pixel
      {43, 200, false, 0, 0, false, false, kNone},      // column 0
      {100, 120, false, 0, 0, false, false, kNone},     // row 0
      {363, 200, false, 0, 0, false, false, kNone},     // just right of the screen
      {100, 360, false, 0, 0, false, false, kNone},     // just below it
      {260, 50, false, 0, 0, false, false, PressedButton::kHome},
      {310, 100, false, 0, 0, false, false, PressedButton::kHome},
      {311, 100, false, 0, 0, false, false, kNone},
      {120, 450, false, 0, 0, true, false, kNone},
      {285, 530, false, 0, 0, true, false, kNone},
      {200, 531, false, 0, 0, false, false, kNone},
      {119, 500, false, 0, 0, false, false, kNone},
      {120, 560, false, 0, 0, false, true, kNone},
      {285, 630, false, 0, 0, false, true, kNone},
      {200, 559, false, 0, 0, false, false, kNone},
      {0, 600, false, 0, 0, false, false, PressedButton::kUpload},
      {70, 669, false, 0, 0, false, false, PressedButton::kUpload},
      {71, 650, false, 0, 0, false, false, kNone},
      {30, 599, false, 0, 0, false, false, kNone},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "press at " << c.x << "," << c.y);
    Inputs in;
    EXPECT_EQ(MapLeftButtonDown(in.target(), c.x, c.y), c.button);
    // A touch is left pending only when the press fell on a screen pixel that takes presses.
    EXPECT_EQ(in.touch.TouchPending, c.touched ? 1u : 0u);
    if (c.touched) {
      // TouchState 0 marks a press; the tests below show 2 for a move and 1 for a release.
      EXPECT_EQ(in.touch.TouchState, 0);
      EXPECT_EQ(in.touch.TouchX, c.touchX);
      EXPECT_EQ(in.touch.TouchY, c.touchY);
      EXPECT_EQ(in.touch.TouchDownX, c.touchX);
      EXPECT_EQ(in.touch.TouchDownY, c.touchY);
    }
    EXPECT_EQ(in.up, c.up ? 1 : 0);
    EXPECT_EQ(in.down, c.down ? 1 : 0);
  }
}

TEST(InputMapping, ReleaseReportsWhereThePressBeganEvenAfterAnIgnoredPress) {
  Inputs in;
  MapLeftButtonDown(in.target(), 143, 170);  // screen (100, 50)
  MapMouseMove(in.target(), 250, 300);
  // The release reports where the press began, not the last move at (250, 300) inside the screen.
  MapLeftButtonUp(in.target());
  EXPECT_EQ(in.touch.TouchState, 1);
  EXPECT_EQ(in.touch.TouchX, 100);
  EXPECT_EQ(in.touch.TouchY, 50);

  // A press outside the screen takes no touch, but its release still reports
  // a released touch at the earlier press position.
  in.touch.TouchPending = 0;
  EXPECT_EQ(MapLeftButtonDown(in.target(), 10, 10), PressedButton::kNone);
  EXPECT_EQ(in.touch.TouchPending, 0u);
  MapLeftButtonUp(in.target());
  EXPECT_EQ(in.touch.TouchPending, 1u);
  EXPECT_EQ(in.touch.TouchState, 1);
  EXPECT_EQ(in.touch.TouchX, 100);
  EXPECT_EQ(in.touch.TouchY, 50);
}

TEST(InputMapping, MovesWithoutAButtonAreClampedToTheScreen) {
  const struct {
    int x, y, touchX, touchY;
  } cases[] = {{0, 0, 0, 0}, {399, 669, 319, 239}, {143, 170, 100, 50}, {-20, 500, 0, 239}};
  for (const auto& c : cases) {
    Inputs in;
    MapMouseMove(in.target(), c.x, c.y);
    EXPECT_EQ(in.touch.TouchState, 2);
    EXPECT_EQ(in.touch.TouchPending, 1u);
    EXPECT_EQ(in.touch.TouchX, c.touchX) << c.x;
    EXPECT_EQ(in.touch.TouchY, c.touchY) << c.y;
  }
}

TEST(InputMapping, HeldKnobAreasTurnTwoPerTickWithinLimits) {
  Inputs in;
  // (200, 480) is in the knob-up area. 499 ticks at 2 each give 998, and ten more stop at 1000.
  // After the release, up is cleared and a tick no longer turns the knob.
  MapLeftButtonDown(in.target(), 200, 480);
  for (int tick = 0; tick < 499; ++tick) TurnHeldKnob(in.target());
  EXPECT_EQ(in.knob, 998);
  for (int tick = 0; tick < 10; ++tick) TurnHeldKnob(in.target());
  EXPECT_EQ(in.knob, 1000);
  MapLeftButtonUp(in.target());
  EXPECT_EQ(in.up, 0);
  TurnHeldKnob(in.target());
  EXPECT_EQ(in.knob, 1000);

  MapLeftButtonDown(in.target(), 200, 600);
  in.knob = 5;
  TurnHeldKnob(in.target());
  // Knob-down from 5 gives 3, then 1, then stops at 0 rather than going below.
  EXPECT_EQ(in.knob, 3);
  TurnHeldKnob(in.target());
  EXPECT_EQ(in.knob, 1);
  TurnHeldKnob(in.target());
  EXPECT_EQ(in.knob, 0);
  MapLeftButtonUp(in.target());
  EXPECT_EQ(in.down, 0);
}

TEST(InputMapping, WheelStepsStayInsideTheKnobRange) {
  const struct {
    std::uint16_t from;
    int delta;
    std::uint16_t to;
  } cases[] = {
      {0, 120, 10}, {990, 120, 1000}, {995, 120, 995}, {1000, 1, 1000}, {500, -120, 490},
      {9, -120, 0}, {10, -1, 0},      {0, -120, 0},    {500, 0, 490},
  };
  for (const auto& c : cases) {
    Inputs in;
    in.knob = c.from;
    MapWheel(in.target(), c.delta);
    EXPECT_EQ(in.knob, c.to) << "from " << c.from << " delta " << c.delta;
  }
}

// Every window pixel of a zoomed window lands on the picture pixel it shows;
// a captured mouse beyond the left or top edge stays outside the picture.
TEST(InputMapping, ZoomedWindowPixelsMapBackToThePixelTheyShow) {
  struct Case {
    int coordinate, zoom, picture;
  };
  // Unzoom divides rounding toward minus infinity. At zoom 2, -1 gives -1 and -3 gives -2, so a
  // point left of or above the picture never maps onto column or row 0. At zoom 3, 3 × 44 + 2
  // gives 44.
  for (const Case c :
       {Case{0, 1, 0}, Case{399, 1, 399}, Case{-1, 1, -1}, Case{0, 2, 0}, Case{1, 2, 0},
        Case{2, 2, 1}, Case{799, 2, 399}, Case{-1, 2, -1}, Case{-2, 2, -1}, Case{-3, 2, -2},
        Case{1599, 4, 399}, Case{-4, 4, -1}, Case{-5, 4, -2}, Case{3 * 44 + 2, 3, 44}}) {
    EXPECT_EQ(Unzoom(c.coordinate, c.zoom), c.picture) << c.coordinate << " at zoom " << c.zoom;
  }
}

}  // namespace
}  // namespace zk
