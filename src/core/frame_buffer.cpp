#include "core/frame_buffer.h"

namespace zk {

namespace {

std::uint32_t Expand5(std::uint32_t v) { return v * 8 + ((v & 0x10) != 0 ? 7 : 0); }
std::uint32_t Expand6(std::uint32_t g) { return g * 4 + ((g & 0x20) != 0 ? 3 : 0); }

}  // namespace

std::uint32_t FrameBuffer::ExpandColour(std::uint16_t colour) {
  const std::uint32_t blue = Expand5((colour >> 11) & 0x1F);
  const std::uint32_t green = Expand6((colour >> 5) & 0x3F);
  const std::uint32_t red = Expand5(colour & 0x1F);
  return (blue << 16) | (green << 8) | red;
}

void FrameBuffer::BlitFrameBuffer(std::span<std::uint8_t, kBlitBytes> out) const {
  std::size_t o = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t cell = Cell(x, y);
      out[o++] = static_cast<std::uint8_t>(cell >> 16);
      out[o++] = static_cast<std::uint8_t>(cell >> 8);
      out[o++] = static_cast<std::uint8_t>(cell);
      out[o++] = 0;
    }
  }
}

}  // namespace zk
