/*
 * Turns the window canvas into a PNG file: the pixel words are unpacked into RGB bytes, and the
 * file is named after the local time, with a counter added when that name is taken.
 */
#include "shell/screenshot.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace zk {

namespace {

// Taken when saving more often than once a second.
constexpr int kMostSameSecond = 100;

}  // namespace

bool WriteWindowPng(const std::filesystem::path& file, const WindowCanvas& canvas) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(canvas.Pixels().size() * 3);
  // Red sits in bits 16-23, green in bits 8-15 and blue in bits 0-7; the top byte is dropped.
  for (const std::uint32_t pixel : canvas.Pixels()) {
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  return WritePng(file, WindowCanvas::kWidth, WindowCanvas::kHeight, rgb);
}

std::filesystem::path SaveScreenshot(const std::filesystem::path& folder,
                                     const WindowCanvas& canvas) {
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  // If localtime fails, the stamp stays empty and the name is only the prefix.
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", local);
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string base = std::string("ZK Simulator ") + stamp;
  // Tries the plain stamp, then "stamp (2)" up to "stamp (100)"; when every one of them exists, an
  // empty path is returned.
  for (int n = 1; n <= kMostSameSecond; ++n) {
    const std::filesystem::path file =
        folder / (base + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".png");
    if (std::filesystem::exists(file, ec)) continue;
    return WriteWindowPng(file, canvas) ? file : std::filesystem::path();
  }
  return {};
}

}  // namespace zk
