/*
 * Keeps small settings files owner-only on Windows. Reading reapplies the owner-only access list
 * to the open file. Writing creates a temporary file that already carries the list and moves it
 * over the target. Folders are made with the rights they inherit.
 */
#include "platform/owner_file.h"
#include "platform/owner_only_windows.h"

namespace zk {

std::optional<std::string> ReadOwnerFile(const std::filesystem::path& path, bool& missing) {
  missing = false;
  // Share mode 0 keeps others out while the file is read; WRITE_DAC is what MakeOwnerOnly needs to
  // replace the list.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | WRITE_DAC, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  // A copy may have brought the folder's rights with it; they are taken again.
  bool ok = MakeOwnerOnly(file);
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ok) {
    // A successful read of zero bytes marks the end of the file.
    ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr) != 0;
    if (!ok || n == 0) break;
    text.append(buffer, n);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return text;
}

bool WriteOwnerFile(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const OwnerOnlyDescriptor owner;
  if (owner.Get() == nullptr) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, owner.Get(), FALSE};
  // Written aside and moved into place, so no reader meets half a file.
  std::filesystem::path temp = path;
  temp += L".new";
  // CREATE_ALWAYS overwrites a leftover .new file of the same name.
  const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
            written == text.size() && FlushFileBuffers(file) != 0;
  ok = CloseHandle(file) != 0 && ok;
  // Replaces the existing file in one move; on any failure the temporary file is removed.
  ok = ok && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

bool MakeOwnerFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

void KeepOwnerOnly(const std::filesystem::path&) {}

}  // namespace zk
