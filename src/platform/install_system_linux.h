#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "install/install_system.h"

namespace zk {

// The installers' system services on Linux. Files are written beside their
// target and renamed over it, so a running program can be replaced and a
// failed copy leaves the old file whole. The installation record is a text
// file of "name=value" lines; messages are lines on `messages`.
class LinuxInstallSystem final : public InstallSystem {
 public:
  // `iconTheme` is the icon theme folder whose time tells icon caches that
  // they are stale.
  LinuxInstallSystem(std::string recordFile, std::string iconTheme, std::FILE* messages)
      : recordFile_(std::move(recordFile)), iconTheme_(std::move(iconTheme)), messages_(messages) {}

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
  void WaitCursor(bool) override {}

 private:
  bool Failed();
  bool WriteReplacing(const char* path, const std::string& content, unsigned mode);
  bool PlaceDesktopEntry(const char* from, const char* to);

  std::string recordFile_;
  std::string iconTheme_;
  std::FILE* messages_;
  int error_ = 0;
  bool recordOpen_ = false;
  std::vector<std::pair<std::string, std::string>> record_;
};

// The data root as the simulator takes it: `dataDir` when given, else
// $XDG_DATA_HOME, else ~/.local/share.
std::string InstallDataRoot(const char* dataDir);
// /usr/local for root, ~/.local for everybody else.
std::string DefaultInstallPrefix();
// `path` made absolute, without a trailing '/'.
std::string AbsoluteFolder(const char* path);
// The folder of the running program; empty when the system cannot tell.
std::string RunningProgramFolder();

}  // namespace zk
