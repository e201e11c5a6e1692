#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/file_storage.h"

namespace zk {

namespace {

constexpr DWORD kMostPerCall = 1u << 30;

bool WriteAll(HANDLE file, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, kMostPerCall));
    DWORD put = 0;
    if (!WriteFile(file, data.data() + done, want, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

}  // namespace

std::size_t DiskStorageFile::Read(std::span<std::uint8_t> out) {
  const HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::size_t done = 0;
  while (done < out.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, kMostPerCall));
    DWORD got = 0;
    if (!ReadFile(file, out.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  return done;
}

bool DiskStorageFile::Save(std::span<const std::uint8_t> image) {
  const std::filesystem::path folder = path_.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A fresh name beside the storage file, so the rename stays on its volume.
  wchar_t temp[MAX_PATH];
  if (GetTempFileNameW(folder.c_str(), L"zks", 0, temp) == 0) return false;
  const HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  ok = ok && WriteAll(file, image) && FlushFileBuffers(file);
  if (file != INVALID_HANDLE_VALUE) ok = CloseHandle(file) && ok;
  ok = ok && MoveFileExW(temp, path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp);
  return ok;
}

}  // namespace zk
