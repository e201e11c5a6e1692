#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/instance_guard.h"
#include "storage/file_system.h"
#include "storage/storage_file.h"

namespace zk::test {

// A storage file held in memory; `saved` is what the last save wrote.
// `refused` stands for something in its place that cannot be read as a
// file; a file kept aside moves from `content` to `keptAside`.
class MemoryStorageFile final : public StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t> out) override;
  bool ReadRefused() const override { return refused; }
  bool Save(std::span<const std::uint8_t> image) override;
  bool KeepAside(std::span<char> keptName) override;

  std::vector<std::uint8_t> content;
  bool exists = false;
  bool refused = false;
  bool failSaves = false;
  bool failKeepAside = false;
  int saves = 0;
  std::vector<std::uint8_t> keptAside;
};

// Records what the controller asked of its host.
class FakeHost final : public Host {
 public:
  void ShowMessageBox(const char* caption, const char* text) override;
  void RequestWindowRepaint() override { ++repaints; }

  struct Box {
    std::string caption;
    std::string text;
  };
  std::vector<Box> boxes;
  int repaints = 0;
};

// An instance guard that another copy may already hold.
class FakeInstanceGuard final : public InstanceGuard {
 public:
  bool Acquire() override {
    ++acquires;
    return !heldElsewhere;
  }
  bool heldElsewhere = false;
  int acquires = 0;
};

// Stores a whole file by the callers' protocol: create, then chunks of at most
// `chunk` bytes (one empty chunk for an empty file), running the service until
// idle after each step. Returns the first result that is not kFsOk.
int StoreFile(FileSystem& fs, std::span<const std::uint8_t> content, std::size_t chunk = 256);

// A file of `data` behind a header with these fields.
std::vector<std::uint8_t> WithHeader(const char* name, const char* type, const char* version,
                                     std::span<const std::uint8_t> data);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The permission bits of a file or folder, as `ls -l` shows them in octal.
inline unsigned ModeOf(const std::filesystem::path& p) {
  return static_cast<unsigned>(std::filesystem::status(p).permissions() &
                               std::filesystem::perms::mask);
}

}  // namespace zk::test
