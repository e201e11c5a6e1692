#include "storage/resource_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"

namespace zk {

namespace {

constexpr const char* kCaption = "Message";
constexpr const char* kMarkerName = "RscLoaded";
constexpr const char* kUploadFolder = "Upload";
constexpr std::array<const char*, 4> kPictureFiles = {"DA-1.img", "KE Loco.img",
                                                      "NotRecognized.img", "RPT.img"};
constexpr std::uint8_t kMarkerContent = 'R';
constexpr std::uint32_t kSector = 4096;

bool DotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

std::uint64_t Sectors(std::uint64_t bytes) {
  return (bytes + kSector - 1) / kSector;
}

}  // namespace

void ResourceImport::Message(const char* text) {
  host_.ShowMessageBox(kCaption, text);
}

void ResourceImport::MessageWithPath(const char* format, const char* path) {
  std::array<char, kMaxPath + 64> text;
  std::snprintf(text.data(), text.size(), format, path);
  Message(text.data());
}

void ResourceImport::NoSpaceMessage() {
  // One box per import, not one per refused file.
  if (noSpaceShown_) return;
  noSpaceShown_ = true;
  Message("Not Enough Memory to Save File. Delete Unused Files.");
}

bool ResourceImport::JoinPath(Path& out, const char* folder, const char* sub, const char* name) {
  const int n = std::snprintf(out.data(), out.size(), "%s%s%s", folder, sub, name);
  return n >= 0 && static_cast<std::size_t>(n) < out.size();
}

void ResourceImport::DataFolderPath(std::span<char> out) {
  if (out.empty()) return;
  out[0] = '\0';
  std::array<char, kMaxFolder + 1> folder{};
  if (!disk_.DataFolder(folder)) {
    Message("ERROR - Finding Current Path!");
    return;
  }
  const std::size_t length = std::strlen(folder.data()) + 1;  // with the trailing '/'
  if (length > kMaxDataFolder || length + 1 > out.size()) {
    Message("ERROR - Current Path Too Long!");
    return;
  }
  std::snprintf(out.data(), out.size(), "%s/", folder.data());
}

void ResourceImport::StartupImport() {
  EmptyKeptFolder(true);
  const bool fresh = !fs_.Image().StorageFromFile;
  if (fresh) {
    fs_.FsFormat();
    fs_.FsServiceUntilIdle();
  }
  // The marker says the resources are in the storage; a fresh storage (first
  // start, or a storage file lost or never saved) does not hold them, whatever
  // the marker says, and would otherwise never leave update-required mode.
  CopyResources(fresh);
  if (!fresh || resourcesMissing_) return;
  std::array<char, kMaxDataFolder + 1> data{};
  DataFolderPath(data);
  // Without a data folder there is no upload folder to import or remove.
  if (data[0] == '\0') return;
  ImportUploads(data.data());
  Path upload;
  if (JoinPath(upload, data.data(), kUploadFolder, "")) disk_.RemoveFolder(upload.data());
}

void ResourceImport::ImportResources() {
  CopyResources(false);
}

void ResourceImport::CopyResources(bool evenWithMarker) {
  noSpaceShown_ = false;
  resourcesMissing_ = false;
  std::array<char, kMaxFolder + 1> data{};
  Path marker;
  if (!disk_.DataFolder(data) || !JoinPath(marker, data.data(), "/", kMarkerName)) return;
  if (!evenWithMarker && disk_.FileExists(marker.data())) return;

  std::array<char, kMaxFolder + 1>& folder = searched_;
  folder = {};
  if (!disk_.ResourceFolder(folder)) return;
  std::size_t count = disk_.ListFiles(folder.data(), ".rsc", names_);
  // Without a single layout the marker would stand for resources that never
  // came, and an empty controller would be saved over the user's.
  if (count == 0) {
    resourcesMissing_ = true;
    MessageWithPath("ERROR - No Resource Files in %s", folder.data());
    return;
  }
  if (count < kPictureListLimit) {
    for (const char* picture : kPictureFiles) CopyText(names_[count++], picture);
  }

  // The marker is written only when every file found was imported, so that
  // a file refused for lack of space is tried again at the next start.
  bool complete = true;
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = names_[i].data();
    Path path;
    if (DotEntry(name) || !JoinPath(path, folder.data(), "/", name)) continue;
    const DiskFiles::Handle file = disk_.OpenFile(path.data());
    if (file == DiskFiles::kNoFile) continue;
    const Result result = ImportAndClose(file);
    if (result == Result::ReadFailed) {
      Message("ERROR - File Size");
      return;
    }
    if (result == Result::NoSpace) {
      NoSpaceMessage();
      complete = false;
    }
  }
  if (complete) disk_.WriteFile(marker.data(), std::span(&kMarkerContent, 1));
}

void ResourceImport::ImportUploadFolder() {
  std::array<char, kMaxDataFolder + 1> data{};
  DataFolderPath(data);
  if (data[0] == '\0') return;
  ImportUploads(data.data());
}

void ResourceImport::ImportUploads(const char* dataFolder) {
  noSpaceShown_ = false;
  Path folder;
  Path kept;
  if (!JoinPath(folder, dataFolder, kUploadFolder, "") ||
      !JoinPath(kept, folder.data(), "/", kKeptFolder)) {
    return;
  }
  const std::size_t count = disk_.ListFiles(folder.data(), "", names_);
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = names_[i].data();
    if (DotEntry(name)) continue;
    Path path;
    const bool fits = JoinPath(path, folder.data(), "/", name);
    const DiskFiles::Handle file = fits ? disk_.OpenFile(path.data()) : DiskFiles::kNoFile;
    if (file == DiskFiles::kNoFile) {
      MessageWithPath("ERROR - File %s not found", path.data());
      return;
    }
    switch (ImportAndClose(file)) {
      case Result::Imported:
        // Only a committed copy lets the disk file leave the upload folder.
        KeepUpload(kept.data(), path.data(), name);
        fs_.FsServiceUntilIdle();
        break;
      case Result::Empty:
        break;
      case Result::NoSpace:
        NoSpaceMessage();
        break;
      case Result::ReadFailed:
        Message("ERROR - File Size");
        return;
    }
  }
}

void ResourceImport::KeepUpload(const char* kept, const char* path, const char* name) {
  Path target;
  if (JoinPath(target, kept, "/", name)) disk_.MoveFile(path, target.data());
}

void ResourceImport::StorageSaved() {
  EmptyKeptFolder(false);
}

bool ResourceImport::UploadFolders(Path& upload, Path& kept) {
  std::array<char, kMaxFolder + 1> data{};
  return disk_.DataFolder(data) && JoinPath(upload, data.data(), "/", kUploadFolder) &&
         JoinPath(kept, upload.data(), "/", kKeptFolder);
}

void ResourceImport::EmptyKeptFolder(bool restore) {
  Path upload;
  Path kept;
  if (!UploadFolders(upload, kept)) return;
  // The list holds at most kMaxListed names: list again while that helps.
  bool progress = true;
  while (progress) {
    progress = false;
    const std::size_t count = disk_.ListFiles(kept.data(), "", names_);
    for (std::size_t i = 0; i < count; ++i) {
      const char* name = names_[i].data();
      Path from;
      Path to;
      if (DotEntry(name) || !JoinPath(from, kept.data(), "/", name) ||
          !JoinPath(to, upload.data(), "/", name)) {
        continue;
      }
      // A file of the same name dropped into the upload folder since then is
      // the newer one, as if it had been imported over the kept copy.
      const bool move = restore && !disk_.FileExists(to.data());
      progress = (move ? disk_.MoveFile(from.data(), to.data()) : disk_.DeleteFile(from.data())) ||
                 progress;
    }
  }
  disk_.RemoveFolder(kept.data());
}

ResourceImport::Result ResourceImport::ImportAndClose(DiskFiles::Handle file) {
  std::uint64_t size = 0;
  // A size the PC cannot tell ends the import as a short read does.
  const Result result = disk_.FileSize(file, size) ? ImportFile(file, size) : Result::ReadFailed;
  disk_.CloseFile(file);
  return result;
}

bool ResourceImport::Fits(std::uint64_t size, int oldIndex) const {
  std::uint64_t free = fs_.FsFreeSectors();
  if (oldIndex >= 0) {
    free += Sectors(fs_.FsFileLength(oldIndex));
  } else if (fs_.FsFileCount() >= FileSystem::kMaxFiles) {
    return false;
  }
  return Sectors(size) <= free;
}

ResourceImport::Result ResourceImport::ImportFile(DiskFiles::Handle file, std::uint64_t size) {
  fs_.FsServiceUntilIdle();
  // An empty file would leave the file system waiting for data for ever.
  if (size == 0) return Result::Empty;
  if (size > std::uint64_t{FileSystem::kDataSectors} * kSector) return Result::NoSpace;

  // The first chunk holds the header, whose name says which file this replaces.
  std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk_.size()));
  if (disk_.ReadFile(file, std::span(chunk_).first(chunk)) != chunk) return Result::ReadFailed;
  std::array<char, 32> name{};
  if (chunk_[0] == 0x02) {
    for (std::size_t i = 0; i + 1 < name.size() && i + 1 < chunk && chunk_[i + 1] != 0; ++i) {
      name[i] = static_cast<char>(chunk_[i + 1]);
    }
  }
  const int oldIndex = name[0] != '\0' ? fs_.FsFindFile(name.data()) : -1;
  if (!Fits(size, oldIndex)) return Result::NoSpace;

  if (oldIndex >= 0) {
    fs_.FsDeleteFile(oldIndex);
    fs_.FsServiceUntilIdle();
  }
  fs_.FsServiceUntilIdle();
  if (fs_.FsCreateFile(static_cast<std::uint32_t>(size)) != kFsOk) return Result::NoSpace;
  std::uint64_t remaining = size;
  while (true) {
    fs_.FsServiceUntilIdle();
    fs_.FsWriteFile(std::span(chunk_).first(chunk));
    remaining -= chunk;
    if (remaining == 0) break;
    chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk_.size()));
    if (disk_.ReadFile(file, std::span(chunk_).first(chunk)) != chunk) {
      // Drops the half-written file; the file system stays as committed.
      fs_.FsRemount();
      return Result::ReadFailed;
    }
  }
  fs_.FsServiceUntilIdle();
  const int last = static_cast<int>(fs_.FsFileCount()) - 1;
  if (fs_.State() != FsState::Idle || last < 0 || fs_.FsFileLength(last) != size) {
    fs_.FsRemount();
    return Result::ReadFailed;
  }
  return Result::Imported;
}

}  // namespace zk
