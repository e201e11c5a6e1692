#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zk {

// Paths as the program's own 8-bit text: UTF-8 on every system. A plain
// narrow string would mean the ANSI code page to the Windows runtime.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace zk
