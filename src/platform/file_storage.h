#pragma once

#include <filesystem>

#include "storage/storage_file.h"

namespace zk {

// The storage file on disk. Saves go to a temporary file beside it that is
// flushed and renamed over the old one, so an interrupted save never leaves a
// shortened file; the temporary it leaves instead is removed at the next start.
class DiskStorageFile final : public StorageFile {
 public:
  explicit DiskStorageFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::size_t Read(std::span<std::uint8_t> out) override;
  bool Save(std::span<const std::uint8_t> image) override;
  void RemoveInterruptedSaves() override;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zk
