#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/host.h"
#include "storage/disk_files.h"
#include "storage/file_system.h"

namespace zk {

// Copies disk files byte for byte into the file system: the installation's
// resource files once (until the marker file exists) and the files dropped
// into the upload folder. Every message goes to a box captioned "Message".
class ResourceImport {
 public:
  static constexpr std::size_t kMaxListed = 100;
  static constexpr std::size_t kMaxDataFolder = 127;
  static constexpr std::size_t kMaxFolder = 255;
  static constexpr std::size_t kMaxPath = kMaxFolder + 8 + DiskFiles::kMaxName;
  // With this many "*.rsc" files the list has no room for the pictures.
  static constexpr std::size_t kPictureListLimit = 96;

  enum class Result : std::uint8_t {
    Imported,
    Empty,       // nothing to copy; left alone
    NoSpace,     // does not fit beside the other files; the old copy is kept
    ReadFailed,  // the disk file ended early or could not be read
  };

  ResourceImport(FileSystem& fs, DiskFiles& disk, Host& host) : fs_(fs), disk_(disk), host_(host) {}

  // At controller start, after FsMount.
  void StartupImport();
  void ImportResources();
  void ImportUploadFolder();
  // Copies the open disk file of `size` bytes into the file system, replacing
  // the file of the same header name.
  Result ImportFile(DiskFiles::Handle file, std::uint64_t size);
  // The data folder with a trailing '/'; on failure a message and "".
  void DataFolderPath(std::span<char> out);

 private:
  using Path = std::array<char, kMaxPath + 1>;
  void CopyResources(bool evenWithMarker);
  // Sizes, imports and closes an open disk file.
  Result ImportAndClose(DiskFiles::Handle file);
  static bool JoinPath(Path& out, const char* folder, const char* sub, const char* name);
  void ImportUploads(const char* dataFolder);
  void Message(const char* text);
  void MessageWithPath(const char* format, const char* path);
  void NoSpaceMessage();
  bool Fits(std::uint64_t size, int oldIndex) const;

  FileSystem& fs_;
  DiskFiles& disk_;
  Host& host_;
  bool noSpaceShown_ = false;
  std::array<DiskFiles::Name, kMaxListed> names_{};
  std::array<std::uint8_t, FileSystem::kMaxChunk> chunk_{};
};

}  // namespace zk
