#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

// Window client rectangle, right and bottom exclusive.
struct DirtyRectangle {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The controller's 320 x 240 screen, stored row by row. Every pixel drawn
// counts for the rectangle of the window that needs repainting: through
// SetPixel, or written straight into Cells by a primitive that marks its
// pixels with MarkDirty itself.
class FrameBuffer {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  // Client position of the screen's top-left pixel in the window.
  static constexpr int kWindowX = 43;
  static constexpr int kWindowY = 120;
  static constexpr std::size_t kBlitBytes = kWidth * kHeight * 4;

  // 5-6-5 colour word: bits 15-11 blue, 10-5 green, 4-0 red.
  std::uint16_t CurrentColour() const { return current_colour_; }
  void SetCurrentColour(std::uint16_t colour) {
    current_colour_ = colour;
    current_cell_ = ExpandColour(colour);
  }

  // Writes CurrentColour at (x, y); pixels off the screen are not written but
  // still count for the dirty rectangle, as on the controller.
  void SetPixel(int x, int y) {
    if (static_cast<unsigned>(x) < kWidth && static_cast<unsigned>(y) < kHeight) {
      cells_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = current_cell_;
    }
    MarkDirty(x, y);
  }

  // Cell of pixel (x, y): blue in bits 23-16, green 15-8, red 7-0.
  std::uint32_t Cell(int x, int y) const {
    return cells_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
  }

  // Every cell, pixel (x, y) at y x 320 + x; writing here marks nothing.
  std::span<std::uint32_t, kWidth * kHeight> Cells() { return cells_; }
  // Cell of CurrentColour.
  std::uint32_t CurrentCell() const { return current_cell_; }

  // Top-down image of 240 rows of 320 pixels, bytes blue, green, red, 0.
  void BlitFrameBuffer(std::span<std::uint8_t, kBlitBytes> out) const;

  static constexpr std::uint32_t ExpandColour(std::uint16_t colour) {
    // 5 and 6 bits to 8, the low bits all set when the top bit is.
    const std::uint32_t blue = (colour >> 11) & 0x1Fu;
    const std::uint32_t green = (colour >> 5) & 0x3Fu;
    const std::uint32_t red = colour & 0x1Fu;
    return (blue * 8 + (blue >> 4) * 7) << 16 | (green * 4 + (green >> 5) * 3) << 8 |
           (red * 8 + (red >> 4) * 7);
  }

  // Counts (x, y) for the dirty rectangle as SetPixel does, writing nothing.
  // Once the screen is dirty, marking a set of pixels comes to marking the
  // corners of their bounding box, in any order.
  void MarkDirty(int x, int y) {
    const int wx = x + kWindowX;
    const int wy = y + kWindowY;
    if (!ScreenDirty) {
      // The first rectangle is formed from a position clamped onto the screen.
      const int cx = x < 1 ? 1 : (x > kWidth - 1 ? kWidth - 1 : x);
      const int cy = y < 1 ? 1 : (y > kHeight - 1 ? kHeight - 1 : y);
      DirtyRect = {cx + kWindowX - 1, cy + kWindowY - 1, cx + kWindowX + 1, cy + kWindowY + 1};
      ScreenDirty = true;
      return;
    }
    if (DirtyRect.left >= wx) DirtyRect.left = wx - 1;
    if (DirtyRect.top >= wy) DirtyRect.top = wy - 1;
    if (DirtyRect.right <= wx) DirtyRect.right = wx + 1;
    if (DirtyRect.bottom <= wy) DirtyRect.bottom = wy + 1;
  }

  bool ScreenDirty = false;
  DirtyRectangle DirtyRect;

 private:
  std::uint16_t current_colour_ = 0;
  std::uint32_t current_cell_ = 0;
  std::array<std::uint32_t, kWidth * kHeight> cells_{};
};

}  // namespace zk
