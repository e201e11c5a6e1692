/*
 * Byte images for the test file system: a file header from `FileSystem::FsBuildHeader`, then
 * little-endian 16- and 32-bit words. A picture is the header, its width and height as 16-bit
 * words and its row-major pixels, and `LayoutBuilder` serialises a layout after its header.
 * `UiRig` builds a storage image over a storage file that holds nothing. On it sit a formatted
 * file system and one screen shared by `Drawing` and `Widgets`. `Store` writes a file through
 * create and write calls, running the file system until idle after each.
 */
#pragma once

// Builds layout and picture files in memory and stores them in a file
// system, for the drawing tests, benchmarks and fuzz seeds.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/frame_buffer.h"
#include "storage/file_system.h"
#include "storage/storage_file.h"
#include "storage/storage_image.h"
#include "ui/draw.h"
#include "ui/widget.h"

namespace zk::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Header(const char* name, const char* type, const char* version) {
  // A 256-byte buffer for `FsBuildHeader`, cut to the length it returns.
  Bytes b(256);
  b.resize(static_cast<std::size_t>(FileSystem::FsBuildHeader(b, name, type, version)));
  return b;
}

inline void Append16(Bytes& b, std::uint32_t v) {
  // Low byte first; bits above 16 are dropped.
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Append32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// width x height pixels, each given by colour(x, y).
template <typename Colour>
Bytes Pixels(int width, int height, Colour colour) {
  Bytes b;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) Append16(b, colour(x, y));
  }
  return b;
}

inline Bytes PictureFile(const char* name, int width, int height, const Bytes& pixels,
                         const char* version = "1.0") {
  Bytes b = Header(name, "Picture", version);
  Append16(b, static_cast<std::uint32_t>(width));
  Append16(b, static_cast<std::uint32_t>(height));
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

struct ButtonRecord {
  // `source` is written as one byte and `image` as a 16-bit word: 11 bytes per record.
  int x, y, width, height, source, image;
};

struct FieldRecord {
  int x, y, width, height;
  int fontOrMaximum;  // a font, or for bars the maximum
  int flags;
  // Each field record is 16 bytes: five 16-bit words, the flags byte, a zero byte, then the two
  // colours.
  std::uint16_t foreground, background;
};

struct LayoutImage {
  int width, height;
  std::uint16_t colour;
};

// The data of a layout file: the four offsets, the image index with its
// images, the button table and the two field tables, in that order.
struct LayoutBuilder {
  std::vector<LayoutImage> images;
  std::vector<ButtonRecord> buttons;
  std::vector<FieldRecord> fields;
  std::vector<FieldRecord> fields2;

  // The index starts at 16, after the four offsets, with a 16-bit count and one 32-bit offset per
  // image. Pictures follow at 16 + 2 + 4n; with two images the first starts at 26. Each picture is
  // its width, height and width*height copies of its colour.
  Bytes Data() const {
    Bytes index;
    Append16(index, static_cast<std::uint32_t>(images.size()));
    Bytes pictures;
    const std::uint32_t picturesAt = 16 + 2 + 4 * static_cast<std::uint32_t>(images.size());
    for (const LayoutImage& image : images) {
      Append32(index, picturesAt + static_cast<std::uint32_t>(pictures.size()));
      Append16(pictures, static_cast<std::uint32_t>(image.width));
      Append16(pictures, static_cast<std::uint32_t>(image.height));
      for (int i = 0; i < image.width * image.height; ++i) Append16(pictures, image.colour);
    }
    Bytes buttonTable;
    Append16(buttonTable, static_cast<std::uint32_t>(buttons.size()));
    for (const ButtonRecord& r : buttons) {
      Append16(buttonTable, static_cast<std::uint32_t>(r.x));
      Append16(buttonTable, static_cast<std::uint32_t>(r.y));
      Append16(buttonTable, static_cast<std::uint32_t>(r.width));
      Append16(buttonTable, static_cast<std::uint32_t>(r.height));
      buttonTable.push_back(static_cast<std::uint8_t>(r.source));
      Append16(buttonTable, static_cast<std::uint32_t>(r.image));
    }
    auto fieldTable = [](const std::vector<FieldRecord>& records) {
      Bytes t;
      Append16(t, static_cast<std::uint32_t>(records.size()));
      for (const FieldRecord& r : records) {
        Append16(t, static_cast<std::uint32_t>(r.x));
        Append16(t, static_cast<std::uint32_t>(r.y));
        Append16(t, static_cast<std::uint32_t>(r.width));
        Append16(t, static_cast<std::uint32_t>(r.height));
        Append16(t, static_cast<std::uint32_t>(r.fontOrMaximum));
        t.push_back(static_cast<std::uint8_t>(r.flags));
        t.push_back(0);
        Append16(t, r.foreground);
        Append16(t, r.background);
      }
      return t;
    };
    const Bytes first = fieldTable(fields);
    const Bytes second = fieldTable(fields2);

    Bytes data;
    const auto at = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    const std::uint32_t i = 16;
    // The button table follows the index and all pictures; each field table follows the one
    // before.
    const std::uint32_t b = i + at(index.size() + pictures.size());
    const std::uint32_t f1 = b + at(buttonTable.size());
    const std::uint32_t f2 = f1 + at(first.size());
    Append32(data, i);
    Append32(data, b);
    Append32(data, f1);
    Append32(data, f2);
    // Parts must be appended in the order their offsets were computed above.
    for (const Bytes* part :
         std::initializer_list<const Bytes*>{&index, &pictures, &buttonTable, &first, &second}) {
      data.insert(data.end(), part->begin(), part->end());
    }
    return data;
  }

  Bytes File(const char* name) const {
    // Type "Layout", version "1", with the layout data right after the header.
    Bytes b = Header(name, "Layout", "1");
    const Bytes data = Data();
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

// A storage file that is never there: every rig starts from erased flash.
class NoStorageFile final : public StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  // Saving reports success, so nothing written is kept outside the storage image.
  bool Save(std::span<const std::uint8_t>) override { return true; }
};

// A screen, a fresh file system and the drawing and widget objects on them.
struct UiRig {
  // Members are built in declaration order: each of `image`, `fs`, `drawing` and `widgets` is
  // built from one declared above it. The screen is on the heap and `drawing` holds a reference to
  // it.
  NoStorageFile storageFile;
  StorageImage image{storageFile};
  FileSystem fs{image};
  std::unique_ptr<FrameBuffer> screen = std::make_unique<FrameBuffer>();
  Drawing drawing{*screen, fs};
  Widgets widgets{drawing};

  UiRig() {
    // Mount, format and run the file system until idle, so each rig starts with no files.
    fs.FsMount();
    fs.FsFormat();
    fs.FsServiceUntilIdle();
  }

  // Stores a file by the usual protocol; its index, or -1 when refused.
  int Store(const Bytes& content) {
    // The file system is run until idle before the create and after each write of at most 256
    // bytes. The result of each write is not checked.
    fs.FsServiceUntilIdle();
    if (fs.FsCreateFile(static_cast<std::uint32_t>(content.size())) != kFsOk) return -1;
    fs.FsServiceUntilIdle();
    for (std::size_t at = 0; at < content.size(); at += 256) {
      const std::size_t n = std::min<std::size_t>(256, content.size() - at);
      fs.FsWriteFile(std::span(content).subspan(at, n));
      fs.FsServiceUntilIdle();
    }
    // The new file is taken to be the last one counted.
    return static_cast<int>(fs.FsFileCount()) - 1;
  }

  void Clear(std::uint16_t colour = 0xFFFF) {
    drawing.SetCurrentColour(colour);
    drawing.FillRect(0, 0, FrameBuffer::kWidth, FrameBuffer::kHeight);
    // The fill marks the screen dirty; clearing the flag lets a test see only what it draws
    // afterwards.
    screen->ScreenDirty = false;
  }

  // The colour word of a pixel as it was drawn.
  std::uint32_t At(int x, int y) const { return screen->Cell(x, y); }
  // The stored cell for a 16-bit colour, for comparing with `At`.
  static std::uint32_t Cell(std::uint16_t colour) { return FrameBuffer::ExpandColour(colour); }

  // Counts cells exactly equal to the expanded colour.
  int CountColour(std::uint16_t colour) const {
    int n = 0;
    const std::uint32_t cell = Cell(colour);
    for (int y = 0; y < FrameBuffer::kHeight; ++y) {
      for (int x = 0; x < FrameBuffer::kWidth; ++x) n += At(x, y) == cell ? 1 : 0;
    }
    return n;
  }
};

}  // namespace zk::test
