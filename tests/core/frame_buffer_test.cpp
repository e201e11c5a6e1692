/*
 * Checks the frame buffer's dirty rectangle, its expansion of 16-bit colours into 24-bit cells,
 * its rejection of off-screen pixels and the byte layout of a blit. Each test builds its own
 * buffer on the heap, sets a colour and pixels, then reads the public DirtyRect, ScreenDirty and
 * Cell values or a blitted copy.
 */
#include "core/frame_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zk {
namespace {

TEST(FrameBuffer, FirstPixelFormsClampedRectangle) {
  auto fb = std::make_unique<FrameBuffer>();
  fb->SetPixel(0, 0);
  EXPECT_TRUE(fb->ScreenDirty);
  // For a lone first pixel at (0, 0) the rectangle expected is 43..45 across and 120..122 down.
  EXPECT_EQ(fb->DirtyRect.left, 43);
  EXPECT_EQ(fb->DirtyRect.top, 120);
  EXPECT_EQ(fb->DirtyRect.right, 45);
  EXPECT_EQ(fb->DirtyRect.bottom, 122);
}

TEST(FrameBuffer, RectangleGrowsToPixelAndItsLeftAndUpperNeighbours) {
  auto fb = std::make_unique<FrameBuffer>();
  fb->SetPixel(100, 50);
  fb->SetPixel(10, 200);
  fb->SetPixel(319, 239);
  // Later pixels widen the bounds: left and top follow the smallest x and y (10 + 42, 50 + 119),
  // right and bottom the largest (319 + 44, 239 + 121).
  EXPECT_EQ(fb->DirtyRect.left, 10 + 42);
  EXPECT_EQ(fb->DirtyRect.top, 50 + 119);
  EXPECT_EQ(fb->DirtyRect.right, 319 + 44);
  EXPECT_EQ(fb->DirtyRect.bottom, 239 + 121);
}

TEST(FrameBuffer, ColourExpansionPerChannel) {
  struct Case {
    std::uint16_t colour;
    std::uint32_t cell;
  };
  // Each channel is shifted up and its vacated low bits copy the channel's top bit: red 16
  // (0x0010) gives 16 << 3 = 128, plus 7 = 0x87, while red 15 gives 120 = 0x78; green 32 (0x0400)
  // gives 32 << 2 = 128, plus 3 = 0x83. The top five bits land in the cell's high byte.
  const std::vector<Case> cases = {
      {0xF800, 0xFF0000},  // blue
      {0x001F, 0x0000FF},  // red
      {0x07E0, 0x00FF00},  // green
      {0x0010, 0x000087},  // top bit of red set
      {0x000F, 0x000078},
      {0x0400, 0x008300},  // top bit of green set
      {0xFFFF, 0xFFFFFF},
      {0x0000, 0x000000},
  };
  auto fb = std::make_unique<FrameBuffer>();
  for (const Case& c : cases) {
    fb->SetCurrentColour(c.colour);
    fb->SetPixel(5, 6);
    EXPECT_EQ(fb->Cell(5, 6), c.cell) << std::hex << c.colour;
  }
}

TEST(FrameBuffer, PixelsOffScreenAreNotWritten) {
  auto fb = std::make_unique<FrameBuffer>();
  fb->SetCurrentColour(0xFFFF);
  // Each point lies one step past an edge of the 320 by 240 screen.
  for (auto [x, y] : {std::pair{320, 0}, {-1, 0}, {0, 240}, {0, -1}}) fb->SetPixel(x, y);
  for (int x = 0; x < FrameBuffer::kWidth; ++x) {
    for (int y = 0; y < FrameBuffer::kHeight; ++y) ASSERT_EQ(fb->Cell(x, y), 0u);
  }
}

TEST(FrameBuffer, BlitIsTopDownRowsOfBlueGreenRedZero) {
  auto fb = std::make_unique<FrameBuffer>();
  fb->SetCurrentColour(0xF800);
  fb->SetPixel(319, 0);
  fb->SetCurrentColour(0x001F);
  fb->SetPixel(0, 239);
  // The output starts as 0xAA so that a pixel the blit leaves unwritten cannot pass as black.
  std::vector<std::uint8_t> out(FrameBuffer::kBlitBytes, 0xAA);
  fb->BlitFrameBuffer(std::span<std::uint8_t, FrameBuffer::kBlitBytes>(out.data(), out.size()));
  // Rows run top-down at 320 * 4 bytes each, and each pixel is stored as the cell's low, middle
  // and high bytes, then a zero byte.
  const std::size_t topRight = 319 * 4;
  EXPECT_EQ(out[topRight + 0], 0xFF);
  EXPECT_EQ(out[topRight + 1], 0x00);
  EXPECT_EQ(out[topRight + 2], 0x00);
  EXPECT_EQ(out[topRight + 3], 0x00);
  const std::size_t bottomLeft = 239 * 320 * 4;
  EXPECT_EQ(out[bottomLeft + 0], 0x00);
  EXPECT_EQ(out[bottomLeft + 2], 0xFF);
  EXPECT_EQ(out[4], 0x00);  // untouched pixels are black
}

}  // namespace
}  // namespace zk
