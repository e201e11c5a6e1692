// Mounts an image whose file-system metadata comes from the input, then reads
// every file it lists, every header field, and writes one new file.
//
// Input layout (plain byte values): 16 bytes for superblock copy A, 16 for
// copy B, 512 for each file table copy, then 64 bytes for the start of each
// data sector from sector 4 on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/file_system.h"
#include "storage/storage_file.h"

namespace {

using zk::FileSystem;
using zk::StorageImage;

class NoFile final : public zk::StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return false; }
};

// Sectors changed by one run, erased again before the next.
class Touched final : public zk::FlashMonitor {
 public:
  void OnFlashOperation(std::uint32_t offset, std::size_t length) override {
    if (length == 0) return;
    for (std::size_t s = offset / StorageImage::kSectorSize;
         s <= (offset + length - 1) / StorageImage::kSectorSize && s < StorageImage::kSectorCount;
         ++s) {
      if (!seen[s]) sectors.push_back(static_cast<std::uint32_t>(s));
      seen[s] = true;
    }
  }
  void Clear() {
    for (std::uint32_t s : sectors) seen[s] = false;
    sectors.clear();
  }
  std::vector<std::uint32_t> sectors;
  std::array<bool, StorageImage::kSectorCount> seen{};
};

struct Rig {
  Rig() : image(file) {
    image.LoadStorageImage();
    image.SetFlashMonitor(&touched);
  }
  NoFile file;
  StorageImage image;
  Touched touched;
};

void Place(StorageImage& image, std::uint32_t offset, std::span<const std::uint8_t> input,
           std::size_t& at, std::size_t length) {
  const std::size_t n = at < input.size() ? std::min(length, input.size() - at) : 0;
  image.Program(offset, input.subspan(at, n));
  at += length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  StorageImage& image = rig.image;
  const std::span<const std::uint8_t> input(data, size);

  std::size_t at = 0;
  Place(image, 0x0000, input, at, 16);
  Place(image, 0x1000, input, at, 16);
  Place(image, 0x2000, input, at, 512);
  Place(image, 0x3000, input, at, 512);
  for (std::uint32_t sector = FileSystem::kFirstDataSector; at < input.size(); ++sector) {
    Place(image, sector * 4096, input, at, 64);
  }

  FileSystem fs(image);
  fs.FsMount();
  fs.FsServiceUntilIdle();

  std::array<std::uint8_t, 4096> block;
  std::array<char, 256> text;
  unsigned sum = 0;
  std::uint64_t used = 0;
  for (int i = 0; i < fs.FsFileCount(); ++i) {
    const std::uint32_t length = fs.FsFileLength(i);
    // What was mounted lies inside the managed area, and reads end with the file.
    const std::uint64_t sectors = (std::uint64_t{length} + 4095) / 4096;
    if (fs.FsFileStartSector(i) < FileSystem::kFirstDataSector ||
        fs.FsFileStartSector(i) + sectors > FileSystem::kManagedSectors) {
      __builtin_trap();
    }
    used += sectors;
    for (std::uint32_t offset = 0; offset < length; offset += block.size()) {
      fs.FsReadFile(i, offset, block);
      sum += block[0];
    }
    fs.FsReadFile(i, length, block);
    if (block[0] != 0xFF || block[4095] != 0xFF) __builtin_trap();
    fs.FsReadFile(i, length - 1, block);
    sum += static_cast<unsigned>(fs.FsHeaderLength(i));
    for (int field = 0; field < 5; ++field)
      sum += static_cast<unsigned>(fs.FsGetHeaderField(i, field, text));
    if (fs.FsGetHeaderField(i, 0, text) > 0)
      sum += static_cast<unsigned>(fs.FsFindFile(text.data()));
    std::array<std::uint8_t, 8> entry;
    sum += static_cast<unsigned>(fs.FsReadEntry(i, entry));
  }

  if (used + fs.FsFreeSectors() != FileSystem::kDataSectors) __builtin_trap();

  if (fs.FsCreateFile(300) == zk::kFsOk) {
    fs.FsServiceUntilIdle();
    std::array<std::uint8_t, 150> chunk{};
    fs.FsWriteFile(chunk);
    fs.FsServiceUntilIdle();
    fs.FsWriteFile(chunk);
    fs.FsServiceUntilIdle();
  }
  fs.FsRemount();
  if (fs.FsFileCount() > 0) fs.FsDeleteFile(0);
  fs.FsServiceUntilIdle();
  static volatile unsigned sink;
  sink = sum;

  // Everything placed or changed above goes back to erased for the next input.
  image.SetFlashMonitor(nullptr);
  for (std::uint32_t s : rig.touched.sectors) image.EraseSector(s);
  rig.touched.Clear();
  image.SetFlashMonitor(&rig.touched);
  return 0;
}
