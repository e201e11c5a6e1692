#pragma once

#include <filesystem>

#include "platform/paths.h"
#include "platform/program_folder.h"
#include "storage/disk_files.h"

namespace zk {

// Disk files on Linux. Files are opened non-blocking and checked to be
// regular before they are read; sizes come from the open file.
class LinuxDiskFiles final : public DiskFiles {
 public:
  LinuxDiskFiles(Paths paths, std::filesystem::path programResources)
      : paths_(std::move(paths)), programResources_(std::move(programResources)) {}

  bool DataFolder(std::span<char> out) override;
  bool ResourceFolder(std::span<char> out) override;
  std::size_t ListFiles(const char* folder, const char* suffix, std::span<Name> out) override;
  Handle OpenFile(const char* path) override;
  bool FileSize(Handle file, std::uint64_t& size) override;
  std::size_t ReadFile(Handle file, std::span<std::uint8_t> out) override;
  void CloseFile(Handle file) override;
  bool FileExists(const char* path) override;
  bool WriteFile(const char* path, std::span<const std::uint8_t> content) override;
  bool DeleteFile(const char* path) override;
  bool MoveFile(const char* from, const char* to) override;
  bool RemoveFolder(const char* path) override;

 private:
  Paths paths_;
  std::filesystem::path programResources_;
};

}  // namespace zk
