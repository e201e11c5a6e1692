#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "storage/storage_file.h"

namespace zk {

// Told of every program and erase, in order, with the bytes it covered; the
// power-cut tests use it to take the image as it is at the k-th flash
// operation.
class FlashMonitor {
 public:
  virtual ~FlashMonitor() = default;
  virtual void OnFlashOperation(std::uint32_t offset, std::size_t length) = 0;
};

// The controller's serial flash: 8000 sectors of 4096 bytes held in RAM. Every
// byte is stored with a fixed pattern added, exactly as in the storage file.
class StorageImage {
 public:
  static constexpr std::size_t kSectorSize = 4096;
  static constexpr std::size_t kSectorCount = 8000;
  static constexpr std::size_t kSize = kSectorSize * kSectorCount;  // 32,768,000

  static const std::array<std::uint8_t, 256> ScramblePattern;

  explicit StorageImage(StorageFile& file);

  // First call: removes what interrupted saves left, then reads the storage
  // file, or erases the image when the file is missing or shorter than the
  // image (StorageDamaged when it is there but short, StorageRefused when
  // what is there cannot be read as a file). Later calls do nothing. The
  // controller start calls it only once it holds the single-instance guard.
  void LoadStorageImage();
  // Forgets what was read: the image starts erased, as from a missing file.
  void StartErased();
  // Writes the whole image to the storage file; false when the save failed
  // (the previous file is then untouched).
  bool SaveStorageImage();

  // Sectors at or beyond kSectorCount are ignored.
  void EraseSector(std::uint32_t n);

  // Plain-byte access. Reads beyond the image give 0xFF; programs beyond it
  // are ignored. Programming only clears bits (old AND new).
  std::uint8_t ReadByte(std::uint32_t offset) const;
  void ProgramByte(std::uint32_t offset, std::uint8_t value);
  // Block forms of the same, bounded the same way; one program is one flash
  // operation.
  void Read(std::uint32_t offset, std::span<std::uint8_t> out) const;
  void Program(std::uint32_t offset, std::span<const std::uint8_t> data);

  // The stored form, byte for byte as in the file.
  std::span<const std::uint8_t> Stored() const { return {bytes_.get(), kSize}; }
  std::span<std::uint8_t> Stored() { return {bytes_.get(), kSize}; }

  void SetFlashMonitor(FlashMonitor* monitor) { monitor_ = monitor; }

  bool StorageLoaded = false;
  bool StorageFromFile = false;
  bool StorageDamaged = false;
  bool StorageRefused = false;

 private:
  void EraseAll();
  void FillErased(std::size_t sector);
  void Notify(std::uint32_t offset, std::size_t length) {
    if (monitor_ != nullptr) monitor_->OnFlashOperation(offset, length);
  }

  StorageFile& file_;
  std::unique_ptr<std::uint8_t[]> bytes_;
  FlashMonitor* monitor_ = nullptr;
};

}  // namespace zk
