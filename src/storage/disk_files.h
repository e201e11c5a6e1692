#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

// The PC's files as the import sees them. Paths are built by the import with
// '/' between folder and name. Only regular files are listed and opened:
// opening never blocks, so a pipe or device dropped into a folder is passed by.
class DiskFiles {
 public:
  static constexpr std::size_t kMaxName = 255;
  using Name = std::array<char, kMaxName + 1>;
  using Handle = int;
  static constexpr Handle kNoFile = -1;

  virtual ~DiskFiles() = default;

  // The program's data folder (marker, storage file, upload folder), without
  // a trailing separator; false when the system cannot tell or it does not fit.
  virtual bool DataFolder(std::span<char> out) = 0;
  // The folder the resource files are imported from: the data folder when it
  // holds any "*.rsc" file, else the program's own resource folder.
  virtual bool ResourceFolder(std::span<char> out) = 0;

  // Names of the regular files in `folder` whose names end in `suffix` (all
  // when it is empty), in listing order; at most out.size(). Returns the count.
  virtual std::size_t ListFiles(const char* folder, const char* suffix, std::span<Name> out) = 0;

  // kNoFile when the path is missing or not a regular file.
  virtual Handle OpenFile(const char* path) = 0;
  // Size of the open file in bytes; false when it cannot be determined.
  virtual bool FileSize(Handle file, std::uint64_t& size) = 0;
  // Reads the next bytes; returns how many were read (short at the end or on
  // an error).
  virtual std::size_t ReadFile(Handle file, std::span<std::uint8_t> out) = 0;
  virtual void CloseFile(Handle file) = 0;

  virtual bool FileExists(const char* path) = 0;
  // Creates or replaces the file with `content`.
  virtual bool WriteFile(const char* path, std::span<const std::uint8_t> content) = 0;
  virtual bool DeleteFile(const char* path) = 0;
  // Moves a file within the data folder's volume, replacing a file of the
  // same name at `to` and creating `to`'s folder when it is missing.
  virtual bool MoveFile(const char* from, const char* to) = 0;
  // Removes the folder when it is empty.
  virtual bool RemoveFolder(const char* path) = 0;
};

}  // namespace zk
