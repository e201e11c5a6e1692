#pragma once

#include <cstdint>

#include "controller/controller.h"

namespace zk {

// The controller inputs the mouse and the wheel reach.
struct InputTarget {
  TouchInput& touch;
  std::uint16_t& knobValue;
  std::uint16_t& knobUpHeld;
  std::uint16_t& knobDownHeld;
};

inline InputTarget InputsOf(Controller& controller) {
  return {controller.Touch, controller.KnobValue, controller.KnobUpHeld, controller.KnobDownHeld};
}

// Picture areas in window client pixels, bounds inclusive.
struct ClientArea {
  int left, top, right, bottom;
  constexpr bool Contains(int x, int y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
};
inline constexpr ClientArea kHomeButtonArea{260, 50, 310, 100};
inline constexpr ClientArea kKnobUpArea{120, 450, 285, 530};
inline constexpr ClientArea kKnobDownArea{120, 560, 285, 630};
inline constexpr ClientArea kUploadButtonArea{0, 600, 70, 670};

// The picture pixel that window pixel `coordinate` shows when the window is
// drawn `zoom` times its size. Rounds down, so a mouse held beyond the left or
// top edge stays outside the picture.
constexpr int Unzoom(int coordinate, int zoom) {
  return coordinate >= 0 ? coordinate / zoom : (coordinate - zoom + 1) / zoom;
}

// A button of the handheld picture that a press hit. The caller runs it after
// the press is mapped, so a touch and a button are never half-recorded.
enum class PressedButton { kNone, kHome, kUpload };

// Left button down at client (x, y): a touch on the screen (its row 0 and
// column 0 take none), the knob areas held, or a picture button.
PressedButton MapLeftButtonDown(InputTarget target, int x, int y);
// Mouse moved, with or without a button: a moved touch clamped to the screen.
void MapMouseMove(InputTarget target, int x, int y);
// Left button up: released where the press began, knob areas let go.
void MapLeftButtonUp(InputTarget target);
// One wheel message; a zero or negative delta turns the knob down.
void MapWheel(InputTarget target, int delta);
// Per 10 ms tick, after the main-loop passes: a held knob area turns the knob.
void TurnHeldKnob(InputTarget target);

}  // namespace zk
