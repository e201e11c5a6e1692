/*
 * Keeps the controller's flash image in memory, with each byte stored as its plain value plus the
 * pattern byte for its offset modulo 256, the same form the storage file holds. LoadStorageImage
 * fills it once from the file or erases it, and SaveStorageImage writes the stored bytes back
 * unchanged. Reads subtract the pattern, and programs AND new data into the plain value and add
 * the pattern back. Erases and programs are reported to the monitor, if one is set.
 */
#include "storage/storage_image.h"

#include <algorithm>
#include <cstring>

namespace zk {

// Added to every byte of the image. Storage files are only readable by builds
// with this same table, so it never changes.
const std::array<std::uint8_t, 256> StorageImage::ScramblePattern = {
    0x96, 0x4E, 0x36, 0xE8, 0xB7, 0xEA, 0x8A, 0xA3, 0xE7, 0x4E, 0x5D, 0x99, 0xE9, 0x78, 0x4A, 0x3E,
    0x03, 0x94, 0x7C, 0xBE, 0xB7, 0x09, 0xF8, 0xE0, 0x33, 0x00, 0xAC, 0xD3, 0x61, 0xA4, 0xFA, 0x63,
    0xCE, 0x09, 0xC7, 0x32, 0x72, 0xB7, 0x4F, 0x04, 0x9B, 0x9F, 0x5C, 0x84, 0x19, 0x15, 0x89, 0x1A,
    0x5B, 0x0A, 0xE7, 0x04, 0xB2, 0x73, 0xE7, 0xB7, 0xC0, 0x66, 0x4F, 0xAF, 0x1E, 0x61, 0x28, 0xD3,
    0xA5, 0xD5, 0x1C, 0x08, 0x5D, 0xB5, 0x7C, 0x86, 0xB1, 0xA2, 0x8E, 0x34, 0x87, 0xD0, 0x44, 0xD9,
    0x08, 0x04, 0xE2, 0x16, 0xD4, 0xC6, 0xED, 0x94, 0x88, 0x37, 0x0F, 0xC9, 0x4C, 0xD5, 0x85, 0x6F,
    0x04, 0x07, 0xE8, 0x28, 0xF7, 0xCE, 0xDD, 0x40, 0xE0, 0x5F, 0x95, 0xAB, 0x59, 0xAF, 0x31, 0xF3,
    0xC6, 0xD0, 0x2C, 0xC6, 0x22, 0xE2, 0x36, 0x8E, 0x00, 0xE9, 0x03, 0x01, 0x2F, 0x2A, 0xCB, 0x01,
    0xBE, 0xFB, 0x0B, 0xAA, 0x94, 0xE2, 0xD2, 0x39, 0x57, 0xC2, 0xB2, 0xC2, 0x30, 0xF5, 0x7D, 0x80,
    0xFF, 0xE7, 0x5F, 0x3A, 0x36, 0xDA, 0xB2, 0xFF, 0xAC, 0x45, 0x78, 0xD9, 0xA6, 0x1A, 0x5E, 0x77,
    0x3D, 0x34, 0x1D, 0xED, 0xC8, 0x8D, 0x39, 0xB5, 0xD8, 0x0D, 0xD2, 0x86, 0x2E, 0x3F, 0x86, 0x83,
    0xA0, 0xA6, 0x07, 0xE1, 0x70, 0xF3, 0x12, 0xC3, 0x02, 0x81, 0xEF, 0x4E, 0x5E, 0x62, 0x51, 0x0B,
    0xCF, 0x07, 0xF6, 0x3F, 0x62, 0xA1, 0xF6, 0xB7, 0x35, 0x84, 0x38, 0x97, 0x8B, 0xB8, 0x03, 0x22,
    0x64, 0xB2, 0x3E, 0x78, 0x65, 0x79, 0x2D, 0xAC, 0x0D, 0x61, 0x2B, 0xE1, 0xE9, 0x7E, 0x05, 0xD1,
    0x74, 0xB9, 0x67, 0x2C, 0x30, 0xEE, 0x49, 0x70, 0x39, 0x61, 0xEA, 0x3D, 0x61, 0x9B, 0x0A, 0x9B,
    0xD0, 0x4C, 0xD4, 0xF0, 0xF4, 0x0A, 0x34, 0xEF, 0xC4, 0xB9, 0x7D, 0x58, 0x21, 0x9E, 0x9C, 0xDB,
};

namespace {

// Offsets 256 apart share a pattern byte: offset 4097 uses entry 1.
std::uint8_t Pattern(std::size_t offset) {
  return StorageImage::ScramblePattern[offset & 0xFF];
}

}  // namespace

StorageImage::StorageImage(StorageFile& file)
    : file_(file), bytes_(std::make_unique<std::uint8_t[]>(kSize)) {}

void StorageImage::LoadStorageImage() {
  // The flag is set before reading, so a later call does nothing even when this one found no file.
  if (StorageLoaded) return;
  StorageLoaded = true;
  file_.RemoveInterruptedSaves();
  const std::size_t read = file_.Read(Stored());
  // Only a full read counts as loaded. A 100-byte file sets StorageDamaged and leaves the image
  // erased.
  if (read == kSize) {
    StorageFromFile = true;
    return;
  }
  StorageRefused = file_.ReadRefused();
  StorageDamaged = read > 0;
  // This overwrites whatever part of the image the short read filled.
  EraseAll();
}

void StorageImage::StartErased() {
  // ResourceImport::StartupImport formats the file system and reimports resources when this flag
  // is false.
  StorageFromFile = false;
  EraseAll();
}

bool StorageImage::SaveStorageImage() {
  return file_.Save(Stored());
}

void StorageImage::EraseAll() {
  // Erasing at load does not go through Notify, so the monitor sees no flash operation for it.
  for (std::size_t s = 0; s < kSectorCount; ++s) FillErased(s);
}

// Erased flash reads as plain 0xFF, stored as pattern - 1; the pattern period
// divides the sector size, so one period is built and repeated.
void StorageImage::FillErased(std::size_t sector) {
  std::array<std::uint8_t, 256> erased;
  for (std::size_t i = 0; i < erased.size(); ++i)
    erased[i] = static_cast<std::uint8_t>(ScramblePattern[i] - 1);
  // Each sector starts on a multiple of 256 bytes, so one period lines up with the pattern, and
  // 4096 bytes take 16 copies.
  std::uint8_t* at = bytes_.get() + sector * kSectorSize;
  for (std::size_t i = 0; i < kSectorSize; i += erased.size())
    std::memcpy(at + i, erased.data(), erased.size());
}

void StorageImage::EraseSector(std::uint32_t n) {
  if (n >= kSectorCount) return;
  FillErased(n);
  Notify(static_cast<std::uint32_t>(n * kSectorSize), kSectorSize);
}

std::uint8_t StorageImage::ReadByte(std::uint32_t offset) const {
  if (offset >= kSize) return 0xFF;
  return static_cast<std::uint8_t>(bytes_[offset] - Pattern(offset));
}

void StorageImage::ProgramByte(std::uint32_t offset, std::uint8_t value) {
  if (offset < kSize) {
    // Example: pattern 0x10 and stored 0x0F give plain 0xFF. ANDing with 0x3C gives 0x3C, which is
    // stored as 0x4C.
    const auto plain = static_cast<std::uint8_t>((bytes_[offset] - Pattern(offset)) & value);
    bytes_[offset] = static_cast<std::uint8_t>(plain + Pattern(offset));
  }
  // The monitor is told even when the offset lies outside the image.
  Notify(offset, 1);
}

namespace {

// How many of `length` bytes from `offset` lie inside the image.
std::size_t Inside(std::uint32_t offset, std::size_t length) {
  // Example: an offset of kSize - 3 with a length of 8 gives 3.
  return offset < StorageImage::kSize ? std::min(length, StorageImage::kSize - offset) : 0;
}

}  // namespace

void StorageImage::Read(std::uint32_t offset, std::span<std::uint8_t> out) const {
  const std::size_t inside = Inside(offset, out.size());
  // With nothing inside, the base stays at the buffer start and is never read.
  const std::uint8_t* from = bytes_.get() + (inside > 0 ? offset : 0);
  const std::uint8_t* pattern = ScramblePattern.data();
  std::uint8_t* to = out.data();
  std::size_t i = 0;
  auto plainByte = [&] {
    to[i] = static_cast<std::uint8_t>(from[i] - pattern[(offset + i) & 0xFF]);
    ++i;
  };
  while (i < inside && (offset + i) % 8 != 0) plainByte();
  // Pictures are read a row at a time, so eight bytes go at once: each less
  // its pattern byte, no borrow crossing into the next. From an offset that
  // is a multiple of 8, the eight pattern bytes never wrap.
  constexpr std::uint64_t kTop = 0x8080808080808080u;
  for (; i + 8 <= inside; i += 8) {
    std::uint64_t stored = 0;
    std::uint64_t added = 0;
    std::memcpy(&stored, from + i, 8);
    std::memcpy(&added, pattern + ((offset + i) & 0xFF), 8);
    // Each stored byte gets its top bit set and each pattern byte its top bit cleared, so no lane
    // borrows from its neighbour. The XOR then puts back each lane's true top bit: stored top XOR
    // pattern top XOR borrow.
    const std::uint64_t plain = ((stored | kTop) - (added & ~kTop)) ^ ((stored ^ ~added) & kTop);
    std::memcpy(to + i, &plain, 8);
  }
  while (i < inside) plainByte();
  // Bytes beyond the image read as 0xFF.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside), out.end(), std::uint8_t{0xFF});
}

void StorageImage::Program(std::uint32_t offset, std::span<const std::uint8_t> data) {
  const std::size_t inside = Inside(offset, data.size());
  std::uint8_t* to = bytes_.get() + (inside > 0 ? offset : 0);
  const std::uint8_t* pattern = ScramblePattern.data();
  for (std::size_t i = 0; i < inside; ++i) {
    const std::uint8_t p = pattern[(offset + i) & 0xFF];
    // This uses the same clear-only rule as ProgramByte.
    to[i] = static_cast<std::uint8_t>(((to[i] - p) & data[i]) + p);
  }
  // The full requested length is reported, even when part of it lies outside the image.
  Notify(offset, data.size());
}

}  // namespace zk
