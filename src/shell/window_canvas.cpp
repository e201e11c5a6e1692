/*
 * Builds the window's client area as one 400x670 array of 0x00RRGGBB pixels from the handheld
 * picture, one of two radio-interface pictures and the emulated screen. PictureFolders gives the
 * search order, LoadWindowPictures takes the first readable match of each picture at its expected
 * size, and WindowCanvas::Paint redraws the pictures and then copies the screen over its window. A
 * picture that could not be loaded is skipped, so its area keeps what was there before (kUnpainted
 * at first).
 */
#include "shell/window_canvas.h"

#include <algorithm>
#include <cstring>

namespace zk {

namespace {

constexpr const char* kHandheldFile = "ZK-2 with blank screen area.bmp";
constexpr const char* kRadioInstalledFile = "DI-1 Installed.bmp";
constexpr const char* kRadioNotInstalledFile = "DI-1 Not Installed.bmp";

// Tries the folders in order and returns the first image ReadBmpFile gives for the expected width
// and height; empty when no folder yields one.
std::optional<BmpImage> FindPicture(std::span<const std::filesystem::path> folders,
                                    const char* name, int width, int height) {
  for (const std::filesystem::path& folder : folders) {
    if (auto image = ReadBmpFile(folder / name, width, height)) return image;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> PictureFolders(const std::filesystem::path& programFolder) {
  // "." comes first, so the current folder wins; with an empty programFolder it is the only place
  // searched.
  std::vector<std::filesystem::path> folders{"."};
  if (!programFolder.empty()) {
    folders.push_back(programFolder);
    folders.push_back(programFolder / "resources");
    // For a program in /usr/bin this is /usr/share/zk-simulator/resources.
    folders.push_back(programFolder.parent_path() / "share" / "zk-simulator" / "resources");
  }
  return folders;
}

WindowPictures LoadWindowPictures(std::span<const std::filesystem::path> folders) {
  using C = WindowCanvas;
  return {FindPicture(folders, kHandheldFile, C::kWidth, C::kHeight),
          FindPicture(folders, kRadioInstalledFile, C::kRadioWidth, C::kRadioHeight),
          FindPicture(folders, kRadioNotInstalledFile, C::kRadioWidth, C::kRadioHeight)};
}

WindowCanvas::WindowCanvas(WindowPictures pictures)
    : pictures_(std::move(pictures)),
      pixels_(std::make_unique<std::array<std::uint32_t, kWidth * kHeight>>()),
      staging_(std::make_unique<std::array<std::uint8_t, FrameBuffer::kBlitBytes>>()) {
  pixels_->fill(kUnpainted);
}

void WindowCanvas::Paint(bool radioPresent, const FrameBuffer& screen) {
  if (pictures_.handheld) Draw(*pictures_.handheld, 0, 0);
  const std::optional<BmpImage>& radio =
      radioPresent ? pictures_.radioInstalled : pictures_.radioNotInstalled;
  if (radio) Draw(*radio, kRadioX, kRadioY);

  // The blit writes 4 bytes per screen pixel, blue, green, red, 0, row after row with no padding.
  screen.BlitFrameBuffer(*staging_);
  constexpr std::size_t kRowBytes = FrameBuffer::kWidth * 4;
  for (int row = 0; row < FrameBuffer::kHeight; ++row) {
    // The screen lands at (kWindowX, kWindowY) inside the canvas, so row r starts at (kWindowY +
    // r) x 400 + kWindowX.
    std::uint32_t* out = pixels_->data() +
                         static_cast<std::size_t>(FrameBuffer::kWindowY + row) * kWidth +
                         FrameBuffer::kWindowX;
    const std::uint8_t* in = staging_->data() + static_cast<std::size_t>(row) * kRowBytes;
    for (int x = 0; x < FrameBuffer::kWidth; ++x, in += 4) {
      out[x] = std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0];
    }
  }
}

// Copies row by row with no clipping: the image must fit at (x, y), as the radio does at (300,
// 590) with 100x80, ending exactly at 400x670, and its pixels must hold width x height entries.
void WindowCanvas::Draw(const BmpImage& image, int x, int y) {
  for (int row = 0; row < image.height; ++row) {
    const auto from = image.pixels.begin() + static_cast<std::ptrdiff_t>(row) * image.width;
    std::copy(from, from + image.width,
              pixels_->begin() + static_cast<std::ptrdiff_t>(y + row) * kWidth + x);
  }
}

}  // namespace zk
