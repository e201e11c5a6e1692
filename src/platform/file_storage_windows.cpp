/*
 * Implements DiskStorageFile on Windows. Save writes the image with write-through into a uniquely
 * named temporary beside the storage file, flushes it and moves it over the old file, deleting the
 * temporary if any step fails. RemoveInterruptedSaves deletes the plain files whose names
 * IsSaveTemporary accepts. Read records in refused_ whether a failure was anything other than a
 * missing file. KeepAside renames the storage file to a dated damaged name that is not yet taken,
 * then narrows its rights with MakeOwnerOnly.
 */
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "core/bytes.h"
#include "platform/file_storage.h"
#include "platform/owner_only_windows.h"

namespace zk {

namespace {

// ReadFile and WriteFile take a DWORD count, so capping each call at 1 GiB keeps the count in
// range, and larger buffers take several calls.
constexpr DWORD kMostPerCall = 1u << 30;
// Taken names are passed by; so many in a row means something else is wrong.
constexpr int kMostNameTries = 100;

bool WriteAll(HANDLE file, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, kMostPerCall));
    DWORD put = 0;
    // A call that writes nothing counts as a failure, so the loop cannot spin without progress.
    if (!WriteFile(file, data.data() + done, want, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// Creates "<storage file>.saving-" and six fresh letters or digits beside the
// storage file, so the rename stays on its volume.
HANDLE CreateSaveTemporary(const std::filesystem::path& storage, std::wstring& name) {
  static constexpr wchar_t kChars[] =
      L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device seed;
  std::mt19937 random(seed());
  // The upper bound leaves out the array's terminating zero, which leaves 62 characters to pick
  // from.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kChars) - 2);
  for (int tries = 0; tries < kMostNameTries; ++tries) {
    name = storage.wstring() + std::wstring(kSavingMark.begin(), kSavingMark.end());
    for (std::size_t i = 0; i < kSavingUniqueChars; ++i) name.push_back(kChars[pick(random)]);
    // CREATE_NEW fails on a taken name instead of overwriting it, and share mode 0 keeps others
    // out while the temporary is written.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    // Only a taken name leads to another try; any other failure returns INVALID_HANDLE_VALUE at
    // once.
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::size_t DiskStorageFile::Read(std::span<std::uint8_t> out) {
  refused_ = false;
  // FILE_SHARE_READ lets other readers open the file but keeps writers out during the read.
  const HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A missing file or folder is treated as a first start, not a refusal; any other error, such
    // as denied access, sets refused_.
    refused_ = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return 0;
  }
  // A device or pipe under the storage name is refused.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    refused_ = true;
    return 0;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, kMostPerCall));
    DWORD got = 0;
    // Stops at end of file or on an error and returns the bytes read so far; a file larger than
    // out is cut off at out's size.
    if (!ReadFile(file, out.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  return done;
}

bool DiskStorageFile::Save(std::span<const std::uint8_t> image) {
  std::error_code ec;
  // The error is ignored because a missing folder makes the temporary's creation fail below.
  std::filesystem::create_directories(path_.parent_path(), ec);
  std::wstring temp;
  const HANDLE file = CreateSaveTemporary(path_, temp);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, image) && FlushFileBuffers(file);
  // The handle is always closed, and the close result counts only if writing and flushing
  // succeeded.
  ok = CloseHandle(file) && ok;
  ok = ok &&
       MoveFileExW(temp.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  // After a failure the old storage file is left as it was, and only the temporary is removed.
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

void DiskStorageFile::RemoveInterruptedSaves() {
  const std::filesystem::path folder = path_.parent_path();
  const std::string storageName = path_.filename().string();
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Plain files only, never a folder or a link.
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
      continue;
    }
    const std::filesystem::path name(found.cFileName);
    // A file is deleted only when its name is exactly the storage name, the mark and six letters
    // or digits, so other copies beside the storage file are kept.
    if (IsSaveTemporary(name.string(), storageName)) DeleteFileW((folder / name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool DiskStorageFile::KeepAside(std::span<char> keptName) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::array<char, 32> stamp{};
  // Example: 31 January 2025 at 23:59:59 local time gives the stamp "20250131-235959".
  std::snprintf(stamp.data(), stamp.size(), "%04u%02u%02u-%02u%02u%02u", unsigned{now.wYear},
                unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wHour},
                unsigned{now.wMinute}, unsigned{now.wSecond});
  for (int attempt = 1; attempt <= kMostNameTries; ++attempt) {
    const std::filesystem::path kept = DamagedName(stamp.data(), attempt);
    // Never over another kept file.
    if (!MoveFileExW(path_.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH)) {
      // Either code may report a taken target; any other failure ends KeepAside with false.
      if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    // Rights are narrowed after the move. If the file cannot be opened for WRITE_DAC, it is still
    // kept and its name is still reported.
    const HANDLE file = CreateFileW(kept.c_str(), WRITE_DAC, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      MakeOwnerOnly(file);
      CloseHandle(file);
    }
    CopyText(keptName, kept.filename().string().c_str());
    return true;
  }
  return false;
}

}  // namespace zk
