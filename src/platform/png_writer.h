#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/frame_buffer.h"

namespace zk {

// Writes an 8-bit RGB PNG: `rgb` holds height rows of width pixels, three
// bytes each (red, green, blue). False when the file cannot be written.
bool WritePng(const std::filesystem::path& file, int width, int height,
              std::span<const std::uint8_t> rgb);

// The same with an alpha byte after every pixel's blue (straight alpha).
bool WritePngWithAlpha(const std::filesystem::path& file, int width, int height,
                       std::span<const std::uint8_t> rgba);

// Converts a 5-6-5 colour word (blue in the top bits) to red, green, blue.
void ColourToRgb(std::uint16_t colour, std::uint8_t rgb[3]);

// The controller screen as a 320 x 240 PNG.
bool WriteScreenPng(const std::filesystem::path& file, const FrameBuffer& screen);

}  // namespace zk
