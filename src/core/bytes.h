#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

// Multi-byte numbers in files, packets and reports are least significant byte first.
inline std::uint16_t GetU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline void PutU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Copies a NUL-terminated text into a fixed field: at most dest.size() - 1
// characters, always terminated. Returns the number of characters copied.
inline std::size_t CopyText(std::span<char> dest, const char* src) {
  if (dest.empty()) return 0;
  std::size_t n = 0;
  if (src != nullptr) {
    while (n + 1 < dest.size() && src[n] != '\0') {
      dest[n] = src[n];
      ++n;
    }
  }
  dest[n] = '\0';
  return n;
}

// Length of a text held in a fixed field that may lack its NUL.
inline std::size_t BoundedLength(std::span<const char> field) {
  std::size_t n = 0;
  while (n < field.size() && field[n] != '\0') ++n;
  return n;
}

}  // namespace zk
