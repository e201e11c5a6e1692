#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "canvas.h"

namespace zk::rsc {

using Bytes = std::vector<std::uint8_t>;

// Header every stored file starts with: 0x02, name, an empty text, type,
// version, an empty text, 0x03. The data follows right behind it.
Bytes FileHeader(const std::string& name, const std::string& type, const std::string& version);

void PutU16(Bytes& out, std::uint32_t value);
void PutU32(Bytes& out, std::uint32_t value);
void PutImage(Bytes& out, const Canvas& image);  // width, height, 5-6-5 pixels

// Picture file data: width, height and the pixels, behind a "Picture" header.
// One button of an accessory screen file.
struct ScreenButtonSource {
  int image = 0;  // in "KE Buttons"
  int x = 0;
  int y = 0;
  bool momentary = false;
  std::string name;  // at most 12 characters
};

// An accessory screen file: the header (type "Screen"), the button count at
// data offset 15, then from 52 the pictures, x, y, behaviours and 13-byte
// names, one block after the other.
Bytes ScreenFile(const std::string& name, const std::vector<ScreenButtonSource>& buttons);

Bytes PictureFile(const std::string& name, const Canvas& picture);

// Uncompressed 24-bit bottom-up BMP, as the window loads.
Bytes Bmp(const Canvas& picture);
// Uncompressed 32-bit bottom-up BMP whose fourth byte is the alpha, as
// window icons are loaded.
Bytes Bmp(const RgbaImage& picture);

void WriteFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace zk::rsc
