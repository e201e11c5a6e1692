/*
 * Builds Windows icon and shell link files as byte buffers. IconFile checks each picture and turns
 * it into a 32-bit bitmap with IconImage, then writes a directory whose entries give each image's
 * size and offset, followed by the images. ShellLink writes a fixed header, a LinkInfo block for a
 * local path on a fixed drive, and the description, working folder and icon location as 16-bit
 * strings.
 */
#include "windows_files.h"

#include <stdexcept>

namespace zk::rsc {

namespace {

constexpr std::uint32_t kBitmapHeaderSize = 40;

// The shell link's class id, 00021401-0000-0000-C000-000000000046, as stored.
constexpr std::uint8_t kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kLinkHeaderSize = 0x4C;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kArchiveAttribute = 0x20;
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 1;
constexpr std::uint32_t kVolumeIdHeaderSize = 0x10;
constexpr std::uint32_t kFixedDrive = 3;

// The image of one icon entry: a bottom-up 32-bit bitmap of twice the
// height (colour rows, then the one-bit mask rows that mark the fully
// transparent pixels for systems that ignore the alpha).
Bytes IconImage(const RgbaImage& picture) {
  const auto w = static_cast<std::uint32_t>(picture.width);
  const auto h = static_cast<std::uint32_t>(picture.height);
  // Mask rows are padded to whole 32-bit words: 48 pixels need (48 + 31) / 32 * 4 = 8 bytes.
  const std::uint32_t maskRowBytes = (w + 31) / 32 * 4;
  Bytes out;
  PutU32(out, kBitmapHeaderSize);
  PutU32(out, w);
  PutU32(out, h * 2);
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, 0);
  // Colour plus mask bytes: 32 by 32 gives 4096 + 128 = 4224.
  PutU32(out, w * h * 4 + maskRowBytes * h);
  // Resolution and colour count fields, all zero.
  for (int i = 0; i < 4; ++i) PutU32(out, 0);
  // Rows go last to first, each pixel reordered from RGBA to BGRA.
  for (std::uint32_t row = h; row-- > 0;) {
    const std::uint8_t* p = picture.rgba.data() + static_cast<std::size_t>(row) * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, p += 4) out.insert(out.end(), {p[2], p[1], p[0], p[3]});
  }
  for (std::uint32_t row = h; row-- > 0;) {
    Bytes mask(maskRowBytes, 0);
    const std::uint8_t* p = picture.rgba.data() + static_cast<std::size_t>(row) * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      // The mask bit, highest first, is set only where alpha is exactly 0.
      if (p[x * 4 + 3] == 0) mask[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

// A length in characters, then each byte widened to 16 bits; CheckAscii keeps that one unit per
// character.
void PutText16(Bytes& out, const std::string& text) {
  PutU16(out, static_cast<std::uint32_t>(text.size()));
  for (const char c : text) PutU16(out, static_cast<unsigned char>(c));
}

void CheckAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      throw std::runtime_error("shell link path is not plain ASCII: " + text);
    }
  }
}

}  // namespace

Bytes IconFile(const std::vector<RgbaImage>& pictures) {
  std::vector<Bytes> images;
  for (const RgbaImage& picture : pictures) {
    // One bad picture stops the whole file: it must be square with a side from 1 to 256.
    if (picture.width != picture.height || picture.width < 1 || picture.width > 256) {
      throw std::runtime_error("an icon picture must be square and at most 256 pixels");
    }
    images.push_back(IconImage(picture));
  }
  constexpr std::uint32_t kDirectorySize = 6;
  constexpr std::uint32_t kEntrySize = 16;
  Bytes out;
  PutU16(out, 0);
  PutU16(out, 1);  // an icon, not a cursor
  PutU16(out, static_cast<std::uint32_t>(images.size()));
  // Images start after the 6-byte directory and one 16-byte entry each: with two images the first
  // lies at 38, the second at 38 plus the first's size.
  auto offset = static_cast<std::uint32_t>(kDirectorySize + kEntrySize * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // 256 is stored as 0.
    const auto size = static_cast<std::uint8_t>(pictures[i].width & 0xFF);
    out.insert(out.end(), {size, size, 0, 0});
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, static_cast<std::uint32_t>(images[i].size()));
    PutU32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

Bytes ShellLink(const std::string& target, const std::string& workingFolder,
                const std::string& iconFile, const std::string& description) {
  // Every string is checked before any byte is written, since the writers below treat each byte as
  // one character.
  for (const std::string* text : {&target, &workingFolder, &iconFile, &description}) {
    CheckAscii(*text);
  }
  Bytes out;
  // The fields written here add up to 76 bytes, kLinkHeaderSize; the flags announce LinkInfo,
  // name, working folder, icon location and 16-bit strings.
  PutU32(out, kLinkHeaderSize);
  out.insert(out.end(), std::begin(kLinkClassId), std::end(kLinkClassId));
  PutU32(out, kHasLinkInfo | kHasName | kHasWorkingDir | kHasIconLocation | kIsUnicode);
  PutU32(out, kArchiveAttribute);
  for (int i = 0; i < 6; ++i) PutU32(out, 0);  // creation, access and write times
  PutU32(out, 0);                              // target size
  PutU32(out, 0);                              // icon index
  PutU32(out, kShowNormal);
  PutU16(out, 0);  // no hot key
  PutU16(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);

  // The target on a fixed drive without a volume label; the common path
  // suffix is empty.
  const std::uint32_t volumeIdSize = kVolumeIdHeaderSize + 1;
  // Offsets count from the start of LinkInfo: the volume ID follows the 0x1C-byte header and takes
  // 17 bytes, so the base path starts at 45; an 8-character target puts the empty suffix at 54 and
  // makes the block 55 bytes.
  const std::uint32_t basePathOffset = kLinkInfoHeaderSize + volumeIdSize;
  const auto suffixOffset = static_cast<std::uint32_t>(basePathOffset + target.size() + 1);
  PutU32(out, suffixOffset + 1);
  PutU32(out, kLinkInfoHeaderSize);
  PutU32(out, kVolumeIdAndLocalBasePath);
  PutU32(out, kLinkInfoHeaderSize);
  PutU32(out, basePathOffset);
  PutU32(out, 0);  // no network path
  PutU32(out, suffixOffset);
  PutU32(out, volumeIdSize);
  PutU32(out, kFixedDrive);
  PutU32(out, 0);  // serial number
  // The label offset points at the single zero byte written next: an empty label.
  PutU32(out, kVolumeIdHeaderSize);
  out.push_back(0);
  out.insert(out.end(), target.begin(), target.end());
  out.push_back(0);
  out.push_back(0);

  // Same order as their flags above: description, working folder, icon location.
  PutText16(out, description);
  PutText16(out, workingFolder);
  PutText16(out, iconFile);
  // A zero 32-bit value ends the file.
  PutU32(out, 0);  // no extra data
  return out;
}

}  // namespace zk::rsc
