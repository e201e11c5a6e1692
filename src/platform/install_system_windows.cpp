/*
 * Carries out the installer's file, registry, shell and dialog requests with the wide-character
 * Win32 calls, turning each UTF-8 path or name into UTF-16 through Wide and names coming back into
 * UTF-8 through Narrow. Failing calls store a code in error_, either through Failed or directly,
 * and LastError hands it back; a success leaves the earlier code in place. OpenRecord opens the
 * uninstall record into key_, and the record setters do nothing until then; CloseRecord and the
 * destructor release it.
 */
#include "platform/install_system_windows.h"

#include <windows.h>

// After windows.h, which it builds on.
#include <shlobj.h>
// The interface's CopyFile and DeleteFile are ours; the system's are called
// by their wide names.
#undef CopyFile
#undef DeleteFile

#include <string>

namespace zk {

namespace {

// The measured length counts the terminator, so "ab" gives 3 and a string of 2 characters; an
// empty or unconvertible text gives 1 or 0 and an empty result.
std::wstring Wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(length - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  return wide;
}

// False when the text does not fit `out` with its terminator.
bool Narrow(const wchar_t* text, std::span<char> out) {
  // The length includes the terminator, so "ab" needs 3 bytes in out; only when it fits is the
  // terminated text written.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0 || static_cast<std::size_t>(length) > out.size()) return false;
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return true;
}

}  // namespace

WindowsInstallSystem::~WindowsInstallSystem() {
  if (key_ != nullptr) RegCloseKey(key_);
}

// Lets callers write `call() || Failed()`: the system's last error is kept for LastError and the
// result is always false.
bool WindowsInstallSystem::Failed() {
  error_ = static_cast<int>(GetLastError());
  return false;
}

bool WindowsInstallSystem::MakeFolder(const char* path) {
  const std::wstring folder = Wide(path);
  if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
  // An existing entry counts as success only when it is a folder; a file of that name fails with
  // ERROR_ALREADY_EXISTS.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return Failed();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  error_ = ERROR_ALREADY_EXISTS;
  return false;
}

bool WindowsInstallSystem::CopyFile(const char* from, const char* to) {
  // FALSE lets the copy overwrite a file already at `to`.
  return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE) || Failed();
}

bool WindowsInstallSystem::DeleteFile(const char* path) {
  return DeleteFileW(Wide(path).c_str()) || Failed();
}

bool WindowsInstallSystem::FileExists(const char* path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsInstallSystem::RemoveFolder(const char* path) {
  return RemoveDirectoryW(Wide(path).c_str()) || Failed();
}

std::size_t WindowsInstallSystem::ListFolder(const char* folder, const char* suffix,
                                             std::span<InstallName> out) {
  if (out.empty()) return 0;
  // "*.*" for every entry, "*.rsc" for a suffix, as the folder's pattern.
  const std::wstring pattern = Wide(folder) + L"\\*" + (*suffix == '\0' ? L".*" : Wide(suffix));
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    Failed();
    return 0;
  }
  std::size_t count = 0;
  // The loop ends when every slot is filled or FindNextFileW finds no more, and the count covers
  // only the names that fit.
  do {
    // A name longer than a name field is passed by like any name too long.
    if (Narrow(found.cFileName, out[count])) ++count;
  } while (count < out.size() && FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

bool WindowsInstallSystem::InstallationFolder(std::span<char> out) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, folder);
  // GetCurrentDirectoryW returns the length without its terminator when the folder fits, and the
  // size it needs when it does not, so a length above MAX_PATH means the folder was cut off.
  return length > 0 && length <= MAX_PATH && Narrow(folder, out);
}

void WindowsInstallSystem::DeleteAtRestart(const char* path) {
  // A null target asks the system to delete the file at the next restart; the result is not
  // checked.
  MoveFileExW(Wide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

bool WindowsInstallSystem::PlaceShortcut(ShortcutKind kind, const char* from, const char* to) {
  // The installation ships its shortcut ready-made.
  if (kind != ShortcutKind::kCopy) {
    error_ = ERROR_NOT_SUPPORTED;
    return false;
  }
  return CopyFile(from, to);
}

void WindowsInstallSystem::NotifyShell() {
  // Tells the shell that file associations changed, so it refreshes icons and handlers.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

bool WindowsInstallSystem::OpenRecord(bool create) {
  // Closing first means a second open never leaks the earlier key.
  CloseRecord();
  const std::wstring key = Wide(record_.c_str());
  HKEY opened = nullptr;
  const LSTATUS status =
      create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &opened, nullptr)
             : RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &opened);
  if (status != ERROR_SUCCESS) {
    // The registry calls return their code rather than setting the last error, so the code is
    // stored here.
    error_ = static_cast<int>(status);
    return false;
  }
  key_ = opened;
  return true;
}

void WindowsInstallSystem::SetRecordText(const char* name, const char* value) {
  if (key_ == nullptr) return;
  // UTF-16 without the terminating zero: twice the characters in bytes.
  const std::wstring text = Wide(value);
  RegSetValueExW(key_, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                 static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

void WindowsInstallSystem::SetRecordNumber(const char* name, std::uint32_t value) {
  if (key_ == nullptr) return;
  const DWORD number = value;
  RegSetValueExW(key_, Wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
}

void WindowsInstallSystem::DeleteRecordValue(const char* name) {
  if (key_ != nullptr) RegDeleteValueW(key_, Wide(name).c_str());
}

void WindowsInstallSystem::CloseRecord() {
  if (key_ != nullptr) RegCloseKey(key_);
  key_ = nullptr;
}

void WindowsInstallSystem::DeleteRecord() {
  // The record splits at its last backslash into parent and leaf, so A\B\C opens A\B and deletes
  // C; a record with no backslash is left alone.
  const std::size_t split = record_.rfind('\\');
  if (split == std::string::npos) return;
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(record_.substr(0, split).c_str()).c_str(), 0,
                    KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS) {
    return;
  }
  // RegDeleteKeyW removes the leaf only when it has no subkeys; the result is not checked.
  RegDeleteKeyW(parent, Wide(record_.substr(split + 1).c_str()).c_str());
  RegCloseKey(parent);
}

void WindowsInstallSystem::ShowMessage(const char* text) {
  MessageBoxW(owner_, Wide(text).c_str(), Wide(caption_.c_str()).c_str(), MB_OK);
}

void WindowsInstallSystem::WaitCursor(bool on) {
  SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

}  // namespace zk
