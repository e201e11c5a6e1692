#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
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

// A damaged storage file is kept as "<storage file name>.damaged-" and the
// local date and time, "20250131-235959"; a second one in the same second
// gets "-2", "-3", ... behind it.
inline constexpr std::string_view kDamagedMark = ".damaged-";

// The storage file on disk. Saves go to a temporary file beside it that is
// flushed and renamed over the old one, so an interrupted save never leaves a
// shortened file; the temporary it leaves instead is removed at the next start.
// It holds the controller's and the products' passwords, so on Linux it is
// its owner's alone: written so, and taken back so when read.
class DiskStorageFile final : public StorageFile {
 public:
  explicit DiskStorageFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::size_t Read(std::span<std::uint8_t> out) override;
  bool ReadRefused() const override { return refused_; }
  bool Save(std::span<const std::uint8_t> image) override;
  void RemoveInterruptedSaves() override;
  bool KeepAside(std::span<char> keptName) override;

  const std::filesystem::path& Path() const { return path_; }

 private:
  // "<storage file name>.damaged-<stamp>", with "-n" for the n-th try.
  std::filesystem::path DamagedName(const std::string& stamp, int attempt) const;

  std::filesystem::path path_;
  bool refused_ = false;
};

}  // namespace zk
