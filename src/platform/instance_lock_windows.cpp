#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <string>

#include "platform/instance_lock.h"

namespace zk {

namespace {

// Mutex names allow no backslash and are limited in length, so the folder
// enters the name as a hash of its full path, compared as the system
// compares paths: without regard to case.
std::wstring MutexName(const std::filesystem::path& lockFile) {
  std::error_code ec;
  std::wstring path = std::filesystem::absolute(lockFile, ec).lexically_normal().wstring();
  if (ec) path = lockFile.wstring();
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const wchar_t c : path) {
    hash = (hash ^ static_cast<std::uint16_t>(std::towlower(c))) * 1099511628211u;
  }
  wchar_t hex[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = L"0123456789abcdef"[hash & 15];
  hex[16] = L'\0';
  return std::wstring(L"ZKGlobalMutex-") + hex;
}

}  // namespace

SystemInstanceGuard::~SystemInstanceGuard() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool SystemInstanceGuard::Acquire() {
  if (mutex_ != nullptr) return true;
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, MutexName(lockFile_).c_str());
  // Any error counts as another copy: in practice the mutex exists already
  // (or exists where this user may not open it).
  if (mutex == nullptr) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  // Kept for the life of the process: closing it would let a second copy in.
  mutex_ = mutex;
  return true;
}

}  // namespace zk
