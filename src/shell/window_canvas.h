#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/frame_buffer.h"
#include "shell/bmp_image.h"

namespace zk {

// The pictures of the handheld; a missing or unreadable one stays empty.
struct WindowPictures {
  std::optional<BmpImage> handheld;
  std::optional<BmpImage> radioInstalled;
  std::optional<BmpImage> radioNotInstalled;
};

// Where the pictures are looked for, first match wins: the current folder,
// beside the program, the build's resource folder beside the program, and the
// installed share folder.
std::vector<std::filesystem::path> PictureFolders(const std::filesystem::path& programFolder);
WindowPictures LoadWindowPictures(std::span<const std::filesystem::path> folders);

// The window's client area as the paint draws it, rows top-down, each pixel
// 0x00RRGGBB (in memory blue, green, red, 0 as the screen blit gives them).
class WindowCanvas {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 670;
  static constexpr int kRadioX = 300;
  static constexpr int kRadioY = 590;
  static constexpr int kRadioWidth = 100;
  static constexpr int kRadioHeight = 80;
  // What an area without its picture shows.
  static constexpr std::uint32_t kUnpainted = 0x00303030;

  explicit WindowCanvas(WindowPictures pictures);

  // The handheld, the radio interface picture for `radioPresent`, then the
  // whole screen at its place.
  void Paint(bool radioPresent, const FrameBuffer& screen);

  std::span<const std::uint32_t> Pixels() const { return {pixels_->data(), pixels_->size()}; }
  std::span<std::uint32_t> Pixels() { return {pixels_->data(), pixels_->size()}; }

 private:
  void Draw(const BmpImage& image, int x, int y);

  WindowPictures pictures_;
  std::unique_ptr<std::array<std::uint32_t, kWidth * kHeight>> pixels_;
  std::unique_ptr<std::array<std::uint8_t, FrameBuffer::kBlitBytes>> staging_;
};

}  // namespace zk
