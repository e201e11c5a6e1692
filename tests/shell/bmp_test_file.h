/*
 * Builds an uncompressed BMP in memory: a 14-byte file header, a 40-byte info header, then pixel
 * rows stored blue, green, red, each row padded to a multiple of four bytes. A top-down file
 * stores a negative height. WriteFile puts such bytes on disk for tests that read files.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/bytes.h"

namespace zk::test {

// A BMP file whose pixel (x, y) is colour(x, y) as 0x00RRGGBB.
template <typename Colour>
std::vector<std::uint8_t> MakeBmp(int width, int height, int bitsPerPixel, bool topDown,
                                  Colour colour) {
  const std::size_t bytesPerPixel = static_cast<std::size_t>(bitsPerPixel) / 8;
  // Rounds each row up to four bytes: width 7 at 24 bits is 21 bytes, stored as 24; 32-bit rows
  // never need padding.
  const std::size_t stride = (width * bytesPerPixel + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> file(54 + stride * height);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, static_cast<std::uint32_t>(file.size()));
  PutU32(file, 10, 54);
  PutU32(file, 14, 40);
  PutU32(file, 18, static_cast<std::uint32_t>(width));
  // A negative height marks rows stored from the top down.
  PutU32(file, 22, static_cast<std::uint32_t>(topDown ? -height : height));
  PutU16(file, 26, 1);
  PutU16(file, 28, static_cast<std::uint16_t>(bitsPerPixel));
  for (int y = 0; y < height; ++y) {
    // A bottom-up file stores the last picture row first.
    const int fileRow = topDown ? y : height - 1 - y;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colour(x, y);
      std::uint8_t* p = file.data() + 54 + fileRow * stride + x * bytesPerPixel;
      // The fourth byte of a 32-bit pixel stays zero from the vector's zero fill.
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return file;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of the statement; a file that cannot be opened gets no
  // bytes and no error is reported.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zk::test
