#pragma once

#include <array>
#include <filesystem>

#include "platform/paths.h"
#include "platform/program_folder.h"
#include "storage/disk_files.h"

namespace zk {

// Disk files on Windows. The import's paths are UTF-8 and reach the system as
// UTF-16; names are matched without regard to case, as the system does. Only
// plain disk files are listed and opened.
class WindowsDiskFiles final : public DiskFiles {
 public:
  WindowsDiskFiles(Paths paths, std::filesystem::path programResources)
      : paths_(std::move(paths)), programResources_(std::move(programResources)) {}
  ~WindowsDiskFiles() override;
  WindowsDiskFiles(const WindowsDiskFiles&) = delete;
  WindowsDiskFiles& operator=(const WindowsDiskFiles&) = delete;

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
  // The import holds one file at a time; a few slots leave room. A handle is
  // the slot's index, so the system's handles never pass through an int.
  static constexpr std::size_t kMostOpenFiles = 4;
  void* SystemHandle(Handle file) const;

  Paths paths_;
  std::filesystem::path programResources_;
  std::array<void*, kMostOpenFiles> open_{};
};

}  // namespace zk
