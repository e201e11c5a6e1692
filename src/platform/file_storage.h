#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "storage/storage_file.h"

namespace zk {

// A save writes to "<storage file name>.saving-" and six letters or digits
// that make it unique. The mark keeps the form apart from any name a user
// gives a copy ("ZK Simulator Storage.backup"), so that only our own
// leftovers are removed.
inline constexpr std::string_view kSavingMark = ".saving-";
inline constexpr std::size_t kSavingUniqueChars = 6;
bool IsSaveTemporary(std::string_view name, std::string_view storageName);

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
