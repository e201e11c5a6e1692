/*
 * Writes each cell as four bytes, blue, green, red, then 0, in cell order, filling the whole blit
 * image.
 */
#include "core/frame_buffer.h"

namespace zk {

void FrameBuffer::BlitFrameBuffer(std::span<std::uint8_t, kBlitBytes> out) const {
  std::uint8_t* o = out.data();
  for (const std::uint32_t cell : cells_) {
    o[0] = static_cast<std::uint8_t>(cell >> 16);
    o[1] = static_cast<std::uint8_t>(cell >> 8);
    o[2] = static_cast<std::uint8_t>(cell);
    o[3] = 0;
    o += 4;
  }
}

}  // namespace zk
