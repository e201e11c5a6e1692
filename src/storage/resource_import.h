#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/host.h"
#include "storage/disk_files.h"
#include "storage/file_system.h"

namespace zk {

// Copies disk files byte for byte into the file system: the installation's
// resource files once (until the marker file exists) and the files dropped
// into the upload folder. Every message goes to a box captioned "Message".
//
// An imported upload file lives only in the image in memory until the next
// save, so the disk file is not deleted at once: it moves into the kept
// folder inside the upload folder (which the upload import does not list)
// and is deleted when a save has succeeded. A start finds kept files only
// when the run that imported them never saved, and moves them back into the
// upload folder, where they wait for the upload button as before.
class ResourceImport {
 public:
  static constexpr std::size_t kMaxListed = 100;
  static constexpr std::size_t kMaxDataFolder = 127;
  static constexpr std::size_t kMaxFolder = 255;
  static constexpr const char* kKeptFolder = "Imported - kept until saved";
  static constexpr std::size_t kMaxPath =
      kMaxFolder + 8 + std::char_traits<char>::length(kKeptFolder) + 1 + DiskFiles::kMaxName;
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
  // The last resource import was due and its folder held no resource file
  // (a broken installation): it said so, wrote no marker and imported
  // nothing, uploads included.
  bool ResourcesMissing() const { return resourcesMissing_; }
  // The folder it looked in.
  const char* ResourceFolderSearched() const { return searched_.data(); }
  void ImportUploadFolder();
  // After every successful save: the kept upload files are in the storage
  // file now and are deleted.
  void StorageSaved();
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
  // The upload folder, and the kept folder inside it, with no trailing '/'.
  bool UploadFolders(Path& upload, Path& kept);
  // At start: moves every kept file back into the upload folder; after a
  // save: deletes them. Then removes the kept folder.
  void EmptyKeptFolder(bool restore);
  // Moves an imported upload file into the kept folder; where that fails it
  // stays in the upload folder, to be imported again rather than lost.
  void KeepUpload(const char* kept, const char* path, const char* name);
  void Message(const char* text);
  void MessageWithPath(const char* format, const char* path);
  void NoSpaceMessage();
  bool Fits(std::uint64_t size, int oldIndex) const;

  FileSystem& fs_;
  DiskFiles& disk_;
  Host& host_;
  bool noSpaceShown_ = false;
  bool resourcesMissing_ = false;
  std::array<char, kMaxFolder + 1> searched_{};
  std::array<DiskFiles::Name, kMaxListed> names_{};
  std::array<std::uint8_t, FileSystem::kMaxChunk> chunk_{};
};

}  // namespace zk
