#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace zk {

// A picture read from a .bmp file: rows top-down, each pixel 0x00RRGGBB.
struct BmpImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Uncompressed 24- or 32-bit pictures of exactly width x height. Anything else
// (another size or depth, compression, rows running past the end of the file)
// is refused, so a damaged picture is treated like a missing one.
std::optional<BmpImage> DecodeBmp(std::span<const std::uint8_t> file, int width, int height);
std::optional<BmpImage> ReadBmpFile(const std::filesystem::path& path, int width, int height);

}  // namespace zk
