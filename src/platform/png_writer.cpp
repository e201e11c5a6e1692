/*
 * Writes 8-bit RGB or RGBA images as PNG files. WritePixels gives each row filter type 0, deflates
 * them all with zlib, and frames the header, the data and the end marker as chunks. It then writes
 * the file in one go. WriteScreenPng flattens the frame buffer's cells into RGB bytes for it.
 */
#include "platform/png_writer.h"

#include <zlib.h>

#include <array>
#include <fstream>
#include <vector>

namespace zk {

namespace {

// PNG stores every integer with its most significant byte first.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length in front.
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutBigEndian(out, static_cast<std::uint32_t>(crc));
}

// 8-bit pixels of `channels` bytes: 3 for RGB, 4 for RGBA.
bool WritePixels(const std::filesystem::path& file, int width, int height, int channels,
                 std::span<const std::uint8_t> pixels) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
  // Bytes past width*height pixels are ignored, while too few bytes fail.
  if (pixels.size() < rowBytes * static_cast<std::size_t>(height)) return false;

  // Every row with filter type 0 (none) in front.
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Each row costs one extra byte: a 4-pixel RGB row of 12 bytes becomes 13, so 2 rows make 26.
    raw.push_back(0);
    const auto row = pixels.subspan(static_cast<std::size_t>(y) * rowBytes, rowBytes);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // compressBound gives the worst case, and packedSize is then cut to the real output.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
      Z_OK) {
    return false;
  }
  packed.resize(packedSize);

  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  const std::uint8_t colourType = channels == 4 ? 6 : 2;  // RGBA or RGB
  // Bit depth 8, then the colour type, then the compression, filter and interlace methods, each 0.
  header.insert(header.end(), {8, colourType, 0, 0, 0});  // no interlace

  // The fixed eight-byte PNG signature.
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});

  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // Flush reports whether every byte reached the stream; a file that could not be opened fails
  // here too.
  return static_cast<bool>(stream.flush());
}

}  // namespace

bool WritePng(const std::filesystem::path& file, int width, int height,
              std::span<const std::uint8_t> rgb) {
  return WritePixels(file, width, height, 3, rgb);
}

bool WritePngWithAlpha(const std::filesystem::path& file, int width, int height,
                       std::span<const std::uint8_t> rgba) {
  return WritePixels(file, width, height, 4, rgba);
}

void ColourToRgb(std::uint16_t colour, std::uint8_t rgb[3]) {
  // The cell's low byte is red, the next green and the next blue, as in WriteScreenPng.
  const std::uint32_t cell = FrameBuffer::ExpandColour(colour);
  rgb[0] = static_cast<std::uint8_t>(cell);
  rgb[1] = static_cast<std::uint8_t>(cell >> 8);
  rgb[2] = static_cast<std::uint8_t>(cell >> 16);
}

bool WriteScreenPng(const std::filesystem::path& file, const FrameBuffer& screen) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(FrameBuffer::kWidth * FrameBuffer::kHeight * 3);
  for (int y = 0; y < FrameBuffer::kHeight; ++y) {
    for (int x = 0; x < FrameBuffer::kWidth; ++x) {
      const std::uint32_t cell = screen.Cell(x, y);
      rgb.push_back(static_cast<std::uint8_t>(cell));
      rgb.push_back(static_cast<std::uint8_t>(cell >> 8));
      rgb.push_back(static_cast<std::uint8_t>(cell >> 16));
    }
  }
  return WritePng(file, FrameBuffer::kWidth, FrameBuffer::kHeight, rgb);
}

}  // namespace zk
