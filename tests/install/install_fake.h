#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "install/install_system.h"

namespace zk::test {

// A Windows machine held in memory, as the installers see it: files and
// folders by path with the letter case ignored, the uninstall key, the
// deletions waiting for a restart, and what the user was shown.
class FakeInstallSystem final : public InstallSystem {
 public:
  // Windows error codes the fake reports.
  static constexpr int kFileNotFound = 2;
  static constexpr int kPathNotFound = 3;
  static constexpr int kAccessDenied = 5;
  static constexpr int kSharingViolation = 32;
  static constexpr int kDirNotEmpty = 145;
  static constexpr int kAlreadyExists = 183;

  FakeInstallSystem();

  // The machine. Adding a file or folder adds the folders above it.
  void AddFolder(const std::string& path);
  void AddFile(const std::string& path, const std::string& content);
  bool HasFile(const std::string& path) const;
  bool HasFolder(const std::string& path) const;
  std::string Content(const std::string& path) const;
  // The names of the files and folders directly in `folder`.
  std::vector<std::string> Names(const std::string& folder) const;
  // Every path with its content ("" for folders), to compare whole machines.
  std::map<std::string, std::string> Snapshot() const;
  // Applies the deletions waiting for the restart.
  void Restart();

  // Nothing can be created, replaced or deleted directly in these folders.
  std::set<std::string> readOnlyFolders;
  // Files that are open and cannot be deleted (the running program).
  std::set<std::string> filesInUse;
  // Folder creation fails from this call on (counted from 0); -1 never.
  int failMakeFolderFrom = -1;
  std::string installationFolder;
  bool installationFolderReadable = true;

  // The uninstall key.
  using Value = std::variant<std::string, std::uint32_t>;
  bool keyExists = false;
  bool keyCannotBeCreated = false;
  std::vector<std::pair<std::string, Value>> values;
  const Value* Find(const std::string& name) const;

  std::vector<std::string> foldersMade;
  std::vector<std::string> atRestart;
  std::vector<std::string> messages;
  std::vector<bool> waitCursor;
  int shellNotices = 0;

  bool MakeFolder(const char* path) override;
  bool CopyFile(const char* from, const char* to) override;
  bool DeleteFile(const char* path) override;
  bool FileExists(const char* path) override;
  bool RemoveFolder(const char* path) override;
  std::size_t ListFolder(const char* folder, const char* suffix,
                         std::span<InstallName> out) override;
  bool InstallationFolder(std::span<char> out) override;
  void DeleteAtRestart(const char* path) override { atRestart.emplace_back(path); }
  int LastError() override { return error_; }
  bool PlaceShortcut(ShortcutKind kind, const char* from, const char* to) override;
  void NotifyShell() override { ++shellNotices; }
  bool OpenRecord(bool create) override;
  void SetRecordText(const char* name, const char* value) override;
  void SetRecordNumber(const char* name, std::uint32_t value) override;
  void DeleteRecordValue(const char* name) override;
  void CloseRecord() override { recordOpen_ = false; }
  void DeleteRecord() override;
  void ShowMessage(const char* text) override { messages.emplace_back(text); }
  void WaitCursor(bool on) override { waitCursor.push_back(on); }

 private:
  struct Entry {
    std::string path;  // as first written
    bool folder = false;
    std::string content;
  };
  static std::string Key(const std::string& path);
  static std::string Parent(const std::string& key);
  bool Fail(int error);
  bool Writable(const std::string& key);
  bool InUse(const std::string& key) const;
  void SetValue(const char* name, Value value);

  std::map<std::string, Entry> entries_;
  int error_ = 0;
  int makeFolderCalls_ = 0;
  bool recordOpen_ = false;
};

}  // namespace zk::test
