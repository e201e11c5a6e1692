#pragma once

#include <string>
#include <utility>

#include "install/install_system.h"

struct HKEY__;
struct HWND__;

namespace zk {

// The installers' system services on Windows: the file API, the uninstall
// key under HKEY_LOCAL_MACHINE, deletion at the next restart, the shell's
// change notice and message boxes over the installer's dialog. Paths and
// names are UTF-8 on this side and UTF-16 at the API.
class WindowsInstallSystem final : public InstallSystem {
 public:
  // `record` is the uninstall key below HKEY_LOCAL_MACHINE; `caption` titles
  // the message boxes.
  WindowsInstallSystem(std::string record, std::string caption)
      : record_(std::move(record)), caption_(std::move(caption)) {}
  ~WindowsInstallSystem() override;
  WindowsInstallSystem(const WindowsInstallSystem&) = delete;
  WindowsInstallSystem& operator=(const WindowsInstallSystem&) = delete;

  // The dialog that owns the message boxes.
  void SetOwner(HWND__* owner) { owner_ = owner; }

  bool MakeFolder(const char* path) override;
  bool CopyFile(const char* from, const char* to) override;
  bool DeleteFile(const char* path) override;
  bool FileExists(const char* path) override;
  bool RemoveFolder(const char* path) override;
  std::size_t ListFolder(const char* folder, const char* suffix,
                         std::span<InstallName> out) override;
  bool InstallationFolder(std::span<char> out) override;
  void DeleteAtRestart(const char* path) override;
  int LastError() override { return error_; }

  bool PlaceShortcut(ShortcutKind kind, const char* from, const char* to) override;
  void NotifyShell() override;

  bool OpenRecord(bool create) override;
  void SetRecordText(const char* name, const char* value) override;
  void SetRecordNumber(const char* name, std::uint32_t value) override;
  void DeleteRecordValue(const char* name) override;
  void CloseRecord() override;
  void DeleteRecord() override;

  void ShowMessage(const char* text) override;
  void WaitCursor(bool on) override;

 private:
  bool Failed();

  std::string record_;
  std::string caption_;
  HWND__* owner_ = nullptr;
  HKEY__* key_ = nullptr;
  int error_ = 0;
};

}  // namespace zk
