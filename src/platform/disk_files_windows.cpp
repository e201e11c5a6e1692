/*
 * Implements DiskFiles on Windows by turning UTF-8 paths into UTF-16 for the wide Win32 calls and
 * matching suffixes without regard to ASCII case. Open files live in the fixed open_ array: a
 * Handle is a slot index, SystemHandle maps it back, CloseFile empties the slot, and the
 * destructor closes any slot left open. Folder paths are handed out with '/' separators. WriteFile
 * and MoveFile create the target's parent folders first. Listing and opening skip folders, devices
 * and non-disk handles.
 */
#include "platform/disk_files_windows.h"

#include <windows.h>
// The interface's DeleteFile and MoveFile are ours; the system's are called
// by their wide names.
#undef DeleteFile
#undef MoveFile

#include <algorithm>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "platform/windows_text.h"

namespace zk {

namespace {

bool CopyPath(std::span<char> out, const std::string& text) {
  // Unlike the Linux version, an empty path is refused as well.
  if (text.empty() || text.size() + 1 > out.size()) return false;
  CopyText(out, text.c_str());
  return true;
}

char Lower(char c) {
  // Only ASCII letters are lowered, so "A.RSC" matches ".rsc", but non-ASCII letters must match
  // exactly.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWith(const std::string& name, const char* suffix) {
  const std::size_t s = std::strlen(suffix);
  if (name.size() < s) return false;
  for (std::size_t i = 0; i < s; ++i) {
    if (Lower(name[name.size() - s + i]) != Lower(suffix[i])) return false;
  }
  return true;
}

bool IsPlainFile(DWORD attributes) {
  // Anything that is neither a folder nor a device counts, including hidden and system entries.
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Calls `visit` with the UTF-8 name of every plain file in `folder` until it
// returns false.
template <typename Visit>
void ForEachFile(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW found{};
  // The pattern folder\* lists every entry; "." and ".." are folders and are dropped by
  // IsPlainFile.
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsPlainFile(found.dwFileAttributes)) continue;
    const std::string name = Utf8FromWide(found.cFileName);
    // A name that converts to empty UTF-8 is skipped without ending the walk.
    if (!name.empty() && !visit(name)) break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::string GenericUtf8(const std::filesystem::path& path) {
  // generic_u8string joins names with '/', and its char8_t text is copied byte for byte into a
  // plain string.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::wstring Wide(const char* path) {
  return WideFromUtf8(path);
}

}  // namespace

WindowsDiskFiles::~WindowsDiskFiles() {
  // Closes whatever the caller left open; copying is deleted because two copies would close the
  // same handles.
  for (void* handle : open_) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

// Folders are handed out with '/' between names, the separator the import
// joins names with, so a path in a message reads one way throughout.
bool WindowsDiskFiles::DataFolder(std::span<char> out) {
  return CopyPath(out, GenericUtf8(paths_.DataFolder()));
}

bool WindowsDiskFiles::ResourceFolder(std::span<char> out) {
  // An installation copies the resources into the data folder; a build tree
  // has them beside the program.
  const std::filesystem::path data = paths_.DataFolder();
  bool holdsResources = false;
  // The visitor returns false on the first .rsc name, which ends the walk with holdsResources
  // true; otherwise the flag is overwritten for each file and ends false.
  ForEachFile(data.wstring(), [&](const std::string& name) {
    holdsResources = EndsWith(name, ".rsc");
    return !holdsResources;
  });
  if (holdsResources || programResources_.empty()) return CopyPath(out, GenericUtf8(data));
  return CopyPath(out, GenericUtf8(programResources_));
}

std::size_t WindowsDiskFiles::ListFiles(const char* folder, const char* suffix,
                                        std::span<Name> out) {
  std::size_t count = 0;
  // Checked first because the visitor writes out[count] before it tests for room.
  if (out.empty()) return 0;
  ForEachFile(Wide(folder), [&](const std::string& name) {
    // Names longer than kMaxName are skipped rather than shortened and take no slot; the walk
    // stops once count reaches out.size(), so count never runs past out.
    if (EndsWith(name, suffix) && name.size() <= kMaxName) CopyText(out[count++], name.c_str());
    return count < out.size();
  });
  return count;
}

void* WindowsDiskFiles::SystemHandle(Handle file) const {
  // A negative or out-of-range handle gives null, which makes FileSize and ReadFile fail and
  // CloseFile do nothing.
  if (file < 0 || static_cast<std::size_t>(file) >= open_.size()) return nullptr;
  return open_[static_cast<std::size_t>(file)];
}

DiskFiles::Handle WindowsDiskFiles::OpenFile(const char* path) {
  std::size_t slot = 0;
  while (slot < open_.size() && open_[slot] != nullptr) ++slot;
  // With all four slots taken, the open fails before the file is touched.
  if (slot == open_.size()) return kNoFile;
  // Sharing read, write and delete lets other programs keep using, or even remove, the file while
  // it is open here.
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kNoFile;
  // A folder does not open this way; a device or pipe name does, and is refused.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return kNoFile;
  }
  open_[slot] = file;
  return static_cast<Handle>(slot);
}

bool WindowsDiskFiles::FileSize(Handle file, std::uint64_t& size) {
  LARGE_INTEGER length{};
  void* handle = SystemHandle(file);
  if (handle == nullptr || !GetFileSizeEx(handle, &length) || length.QuadPart < 0) return false;
  size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

std::size_t WindowsDiskFiles::ReadFile(Handle file, std::span<std::uint8_t> out) {
  void* handle = SystemHandle(file);
  if (handle == nullptr) return 0;
  std::size_t done = 0;
  while (done < out.size()) {
    // ReadFile takes a DWORD count, so each call asks for at most 1 GiB, and a larger out takes
    // several calls.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
    DWORD got = 0;
    // A zero count means end of file; a failed call stops with what was read so far.
    if (!::ReadFile(handle, out.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

void WindowsDiskFiles::CloseFile(Handle file) {
  if (void* handle = SystemHandle(file)) {
    CloseHandle(handle);
    // The slot is emptied so that OpenFile can reuse it.
    open_[static_cast<std::size_t>(file)] = nullptr;
  }
}

bool WindowsDiskFiles::FileExists(const char* path) {
  const Handle file = OpenFile(path);
  if (file == kNoFile) return false;
  CloseFile(file);
  return true;
}

bool WindowsDiskFiles::WriteFile(const char* path, std::span<const std::uint8_t> content) {
  const std::wstring name = Wide(path);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(name).parent_path(), ec);
  // The create_directories error is ignored because CreateFileW then reports the missing folder.
  // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps others out until the handle
  // is closed.
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  while (done < content.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(file, content.data() + done, want, &put, nullptr) || put == 0) break;
    done += put;
  }
  // CloseHandle runs even after a short write, and both it and the full write must succeed.
  return CloseHandle(file) && done == content.size();
}

bool WindowsDiskFiles::DeleteFile(const char* path) {
  return DeleteFileW(Wide(path).c_str());
}

bool WindowsDiskFiles::MoveFile(const char* from, const char* to) {
  const std::wstring target = Wide(to);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  // MOVEFILE_REPLACE_EXISTING overwrites an existing target file; without MOVEFILE_COPY_ALLOWED, a
  // move to another volume fails.
  return MoveFileExW(Wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool WindowsDiskFiles::RemoveFolder(const char* path) {
  // Only an empty folder is removed.
  return RemoveDirectoryW(Wide(path).c_str());
}

}  // namespace zk
