/*
 * Turns the bytes of a .bmp file into a top-down array of 0x00RRGGBB pixels, accepting only a
 * picture of the size the caller asks for; ReadBmpFile caps the file size, reads the whole file
 * and hands it to DecodeBmp.
 */
#include "shell/bmp_image.h"

#include <fstream>
#include <iterator>

#include "core/bytes.h"

namespace zk {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderMinSize = 40;
constexpr std::uint32_t kUncompressed = 0;
// Far above any picture of the window; keeps a bad header from costing memory.
constexpr std::uintmax_t kMaxFileSize = 16u * 1024 * 1024;

}  // namespace

std::optional<BmpImage> DecodeBmp(std::span<const std::uint8_t> file, int width, int height) {
  // The 54 bytes of file and info header cover every fixed field read below, at offsets 10 to 33.
  if (file.size() < kFileHeaderSize + kInfoHeaderMinSize) return std::nullopt;
  if (file[0] != 'B' || file[1] != 'M') return std::nullopt;
  const std::uint32_t pixelOffset = GetU32(file, 10);
  const std::uint32_t infoSize = GetU32(file, 14);
  const std::int32_t fileWidth = static_cast<std::int32_t>(GetU32(file, 18));
  const std::int32_t fileHeight = static_cast<std::int32_t>(GetU32(file, 22));
  const std::uint16_t planes = GetU16(file, 26);
  const std::uint16_t bitsPerPixel = GetU16(file, 28);
  const std::uint32_t compression = GetU32(file, 30);

  if (infoSize < kInfoHeaderMinSize || planes != 1 || compression != kUncompressed) {
    return std::nullopt;
  }
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return std::nullopt;
  // A negative height stores the rows top-down, a positive one bottom-up.
  const bool topDown = fileHeight < 0;
  if (fileWidth != width ||
      (topDown ? -static_cast<std::int64_t>(fileHeight) : fileHeight) != height) {
    return std::nullopt;
  }
  const std::size_t bytesPerPixel = bitsPerPixel / 8u;
  // Rows are padded to four bytes: width 10 at 24 bits gives 30 bytes, rounded to a stride of 32.
  const std::size_t stride =
      (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t{3};
  if (pixelOffset < kFileHeaderSize + infoSize || pixelOffset > file.size() ||
      (file.size() - pixelOffset) / stride < static_cast<std::size_t>(height)) {
    return std::nullopt;
  }

  BmpImage image{width, height,
                 std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int row = 0; row < height; ++row) {
    // Bottom-up files store the last row first: with height 3, output row 0 comes from file row 2.
    const int fileRow = topDown ? row : height - 1 - row;
    const std::uint8_t* p = file.data() + pixelOffset + static_cast<std::size_t>(fileRow) * stride;
    std::uint32_t* out = image.pixels.data() + static_cast<std::size_t>(row) * width;
    for (int x = 0; x < width; ++x, p += bytesPerPixel) {
      // Pixels are stored blue, green, red; a 32-bit pixel's fourth byte is ignored and the top
      // byte stays zero.
      out[x] = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
  }
  return image;
}

std::optional<BmpImage> ReadBmpFile(const std::filesystem::path& path, int width, int height) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  return DecodeBmp(bytes, width, height);
}

}  // namespace zk
