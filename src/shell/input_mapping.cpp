/*
 * Turns mouse and wheel events in window client pixels into changes of the controller's touch
 * record and knob, through the references an InputTarget holds. Press, move and release each
 * rewrite the touch and mark it pending. Held knob areas turn the knob only when TurnHeldKnob runs
 * each tick.
 */
#include "shell/input_mapping.h"

#include <algorithm>

namespace zk {

namespace {

constexpr std::uint16_t kKnobMax = 1000;
constexpr std::uint16_t kWheelStep = 10;
constexpr std::uint16_t kHeldStep = 2;

// Each event overwrites the previous touch fields and sets the pending mark, so an event not yet
// taken up is replaced by the next one.
void SetTouch(TouchInput& touch, std::int32_t state, int x, int y) {
  touch.TouchState = state;
  touch.TouchX = x;
  touch.TouchY = y;
  touch.TouchPending = 1;
}

}  // namespace

PressedButton MapLeftButtonDown(InputTarget target, int x, int y) {
  // Client to screen pixels: a press at (kWindowX + 5, kWindowY + 7) becomes screen (5, 7).
  const int sx = x - FrameBuffer::kWindowX;
  const int sy = y - FrameBuffer::kWindowY;
  // The panel's first row and column do not register a press.
  if (sx >= 1 && sx < FrameBuffer::kWidth && sy >= 1 && sy < FrameBuffer::kHeight) {
    SetTouch(target.touch, 0, sx, sy);
    // Kept so that the release reports the point of the press, not where the mouse ended.
    target.touch.TouchDownX = static_cast<std::int16_t>(sx);
    target.touch.TouchDownY = static_cast<std::int16_t>(sy);
  }
  // The checks do not exclude each other: one press may start a touch, hold a knob area and hit a
  // button.
  if (kKnobUpArea.Contains(x, y)) target.knobUpHeld = 1;
  if (kKnobDownArea.Contains(x, y)) target.knobDownHeld = 1;
  if (kHomeButtonArea.Contains(x, y)) return PressedButton::kHome;
  if (kUploadButtonArea.Contains(x, y)) return PressedButton::kUpload;
  return PressedButton::kNone;
}

void MapMouseMove(InputTarget target, int x, int y) {
  // Clamped so a drag beyond the screen reports the nearest edge pixel; x at kWindowX - 10 becomes
  // 0.
  SetTouch(target.touch, 2, std::clamp(x - FrameBuffer::kWindowX, 0, FrameBuffer::kWidth - 1),
           std::clamp(y - FrameBuffer::kWindowY, 0, FrameBuffer::kHeight - 1));
}

void MapLeftButtonUp(InputTarget target) {
  SetTouch(target.touch, 1, target.touch.TouchDownX, target.touch.TouchDownY);
  target.knobUpHeld = 0;
  target.knobDownHeld = 0;
}

void MapWheel(InputTarget target, int delta) {
  std::uint16_t& knob = target.knobValue;
  if (delta > 0) {
    // Steps up only when a whole step fits under kKnobMax: 990 becomes 1000.
    if (knob <= kKnobMax - kWheelStep) knob = static_cast<std::uint16_t>(knob + kWheelStep);
  } else {
    // Clamps at 0: 5 becomes 0, 25 becomes 15.
    knob = knob < kWheelStep ? 0 : static_cast<std::uint16_t>(knob - kWheelStep);
  }
}

void TurnHeldKnob(InputTarget target) {
  std::uint16_t& knob = target.knobValue;
  if (target.knobUpHeld == 1) {
    // Held steps clamp at both ends: 999 becomes 1000 going up and 1 becomes 0 going down. With
    // both areas held, both steps apply and 500 stays 500.
    knob = knob <= kKnobMax - kHeldStep ? static_cast<std::uint16_t>(knob + kHeldStep) : kKnobMax;
  }
  if (target.knobDownHeld == 1) {
    knob = knob > kHeldStep ? static_cast<std::uint16_t>(knob - kHeldStep) : 0;
  }
}

}  // namespace zk
