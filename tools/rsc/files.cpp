/*
 * Writes controller and bitmap files. FileHeader starts every controller file, PutU16 and PutU32
 * write little-endian integers, PutImage stores a Canvas as its size and dithered 5-6-5 words, and
 * ScreenFile and PictureFile assemble whole files from these. The two Bmp overloads write
 * uncompressed BMPs behind a 54-byte header, and WriteFile stores any byte span on disk.
 */
#include "files.h"

#include <fstream>
#include <stdexcept>

namespace zk::rsc {

Bytes FileHeader(const std::string& name, const std::string& type, const std::string& version) {
  // Name 1..31 characters, type up to 31, version up to 6; all are checked before any byte is
  // built.
  if (name.empty() || name.size() > 31 || type.size() > 31 || version.size() > 6) {
    throw std::runtime_error("header field too long for '" + name + "'");
  }
  // For name "A", type "Picture" and version "1.0" the result is 02 'A' 00 00 "Picture" 00 "1.0"
  // 00 00 03.
  Bytes out{0x02};
  // The null pointers stand for the two empty texts, each of which still gets its zero terminator
  // below.
  for (const std::string* field : {&name, static_cast<const std::string*>(nullptr), &type, &version,
                                   static_cast<const std::string*>(nullptr)}) {
    if (field != nullptr) {
      for (char c : *field) {
        // The data starts behind the first 0x03, so no field may hold one.
        if (c == 0x03 || c == 0)
          throw std::runtime_error("control byte in header of '" + name + "'");
        out.push_back(static_cast<std::uint8_t>(c));
      }
    }
    out.push_back(0);
  }
  out.push_back(0x03);
  return out;
}

// Low byte first, and bits above 16 are dropped: 0x1234 is written as 34 12.
void PutU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value) {
  // Low half first, so 0x11223344 becomes 44 33 22 11.
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

void PutImage(Bytes& out, const Canvas& image) {
  PutU16(out, static_cast<std::uint32_t>(image.Width()));
  PutU16(out, static_cast<std::uint32_t>(image.Height()));
  for (std::uint16_t pixel : image.Pixels565()) PutU16(out, pixel);
}

Bytes ScreenFile(const std::string& name, const std::vector<ScreenButtonSource>& buttons) {
  constexpr std::size_t kCountAt = 15, kButtonsAt = 52, kNameField = 13;
  if (buttons.empty() || buttons.size() > 8)
    throw std::runtime_error("screen '" + name + "' needs 1 to 8 buttons");
  // The data starts as 52 zero bytes with the count at 15; each block below then holds one entry
  // per button. For two buttons, pictures sit at 52-53, x at 54-57, y at 58-61, behaviours at
  // 62-63 and names at 64-89.
  Bytes data(kButtonsAt, 0);
  data[kCountAt] = static_cast<std::uint8_t>(buttons.size());
  for (const ScreenButtonSource& b : buttons) data.push_back(static_cast<std::uint8_t>(b.image));
  for (const ScreenButtonSource& b : buttons) PutU16(data, static_cast<std::uint32_t>(b.x));
  for (const ScreenButtonSource& b : buttons) PutU16(data, static_cast<std::uint32_t>(b.y));
  for (const ScreenButtonSource& b : buttons) data.push_back(b.momentary ? 1 : 0);
  for (const ScreenButtonSource& b : buttons) {
    // At most 12 characters fit, so every 13-byte name keeps at least one zero byte.
    if (b.name.size() >= kNameField)
      throw std::runtime_error("screen '" + name + "': button name '" + b.name + "' too long");
    data.insert(data.end(), b.name.begin(), b.name.end());
    data.insert(data.end(), kNameField - b.name.size(), 0);
  }
  Bytes out = FileHeader(name, "Screen", "1.0");
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes PictureFile(const std::string& name, const Canvas& picture) {
  Bytes out = FileHeader(name, "Picture", "1.0");
  PutImage(out, picture);
  return out;
}

Bytes Bmp(const Canvas& picture) {
  const auto w = static_cast<std::uint32_t>(picture.Width());
  const auto h = static_cast<std::uint32_t>(picture.Height());
  // Rows are padded to a multiple of four bytes; a width of 5 gives 15 bytes, rounded up to 16.
  const std::uint32_t stride = (w * 3 + 3) & ~3u;
  const std::uint32_t pixelBytes = stride * h;
  Bytes out{'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header, which is also the offset of the
  // pixels.
  PutU32(out, 54 + pixelBytes);
  PutU32(out, 0);
  PutU32(out, 54);
  PutU32(out, 40);  // BITMAPINFOHEADER
  PutU32(out, w);
  PutU32(out, h);  // positive: rows bottom-up
  PutU16(out, 1);
  PutU16(out, 24);
  PutU32(out, 0);  // no compression
  PutU32(out, pixelBytes);
  // The horizontal and vertical resolution fields, followed by the palette counts, which are zero.
  PutU32(out, 2835);
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  // Clamps to 0..1 and rounds to the nearest byte, so 0.5 gives 128.
  auto channel = [](float v) {
    const float c = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
  };
  // Positive height means bottom-up rows, so rows run from h - 1 down to 0; testing row-- > 0
  // keeps the unsigned counter from wrapping.
  for (std::uint32_t row = h; row-- > 0;) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgb p = picture.At(static_cast<int>(x), static_cast<int>(row));
      // BMP stores each pixel as blue, green, red.
      out.push_back(channel(p.b));
      out.push_back(channel(p.g));
      out.push_back(channel(p.r));
    }
    for (std::uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

Bytes Bmp(const RgbaImage& picture) {
  const auto w = static_cast<std::uint32_t>(picture.width);
  const auto h = static_cast<std::uint32_t>(picture.height);
  // Four-byte pixels always fill whole four-byte rows, so no padding is needed.
  const std::uint32_t pixelBytes = w * h * 4;
  Bytes out{'B', 'M'};
  PutU32(out, 54 + pixelBytes);
  PutU32(out, 0);
  PutU32(out, 54);
  PutU32(out, 40);  // BITMAPINFOHEADER
  PutU32(out, w);
  PutU32(out, h);  // positive: rows bottom-up
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, 0);  // no compression
  PutU32(out, pixelBytes);
  PutU32(out, 2835);
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  for (std::uint32_t row = h; row-- > 0;) {
    const std::uint8_t* p = picture.rgba.data() + static_cast<std::size_t>(row) * w * 4;
    // The RGBA bytes are reordered to blue, green, red, alpha.
    for (std::uint32_t x = 0; x < w; ++x, p += 4) out.insert(out.end(), {p[2], p[1], p[0], p[3]});
  }
  return out;
}

void WriteFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // One check after the write catches both a failed open and a failed write.
  if (!out) throw std::runtime_error(file.string() + ": cannot be written");
}

}  // namespace zk::rsc
