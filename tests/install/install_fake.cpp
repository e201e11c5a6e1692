/*
 * An in-memory Windows file system and uninstall key that records what the installers did. Entries
 * are held by a key, which is the path lower-cased with trailing backslashes removed; each
 * remembers the path as first written, whether it is a folder, and its content. Calls that create,
 * replace or delete check through Writable that the parent exists and is not read-only, then
 * record a Windows error code with Fail for LastError. Record calls keep the key's values in
 * first-write order, and gtest expectations check the key is open or closed as each call needs.
 * Restart applies the deletions queued by DeleteAtRestart.
 */
#include "install/install_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/bytes.h"

namespace zk::test {

namespace {

// Compares from the end; an empty suffix matches every name. E.g. "KE Help.RSC" ends with ".rsc".
bool EndsWithIgnoringCase(const std::string& name, const std::string& suffix) {
  return name.size() >= suffix.size() &&
         std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

FakeInstallSystem::FakeInstallSystem() {
  // The drive root; AddFolder's recursion up the parents stops here because it already exists.
  entries_["c:"] = {"C:", true, {}};
}

// E.g. "C:\Program Files\" gives "c:\program files", and "c:\" gives "c:"; the size check keeps
// the drive letter and colon.
std::string FakeInstallSystem::Key(const std::string& path) {
  std::string key = path;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (key.size() > 2 && key.back() == '\\') key.pop_back();
  return key;
}

// E.g. "c:\program files" gives "c:", and "c:" gives "" since it holds no backslash.
std::string FakeInstallSystem::Parent(const std::string& key) {
  const std::size_t at = key.rfind('\\');
  return at == std::string::npos ? std::string() : key.substr(0, at);
}

// Returns false so callers can fail and set the error in one return.
bool FakeInstallSystem::Fail(int error) {
  error_ = error;
  return false;
}

void FakeInstallSystem::AddFolder(const std::string& path) {
  const std::string key = Key(path);
  // An existing entry stops the walk even if it is a file.
  if (key.empty() || entries_.contains(key)) return;
  AddFolder(Parent(path));
  entries_[key] = {path, true, {}};
}

void FakeInstallSystem::AddFile(const std::string& path, const std::string& content) {
  AddFolder(path.substr(0, path.rfind('\\')));
  // Replaces any entry already at that path, file or folder.
  entries_[Key(path)] = {path, false, content};
}

bool FakeInstallSystem::HasFile(const std::string& path) const {
  const auto it = entries_.find(Key(path));
  return it != entries_.end() && !it->second.folder;
}

bool FakeInstallSystem::HasFolder(const std::string& path) const {
  const auto it = entries_.find(Key(path));
  return it != entries_.end() && it->second.folder;
}

std::string FakeInstallSystem::Content(const std::string& path) const {
  const auto it = entries_.find(Key(path));
  // "" for a missing path and for folders.
  return it == entries_.end() ? std::string() : it->second.content;
}

// Scans every entry, so the names come in key order and keep the case they were first written
// with.
std::vector<std::string> FakeInstallSystem::Names(const std::string& folder) const {
  const std::string parent = Key(folder);
  std::vector<std::string> names;
  for (const auto& [key, entry] : entries_) {
    if (Parent(key) == parent) names.push_back(entry.path.substr(entry.path.rfind('\\') + 1));
  }
  return names;
}

// Keyed by case-folded path, so a change of letter case alone does not show.
std::map<std::string, std::string> FakeInstallSystem::Snapshot() const {
  std::map<std::string, std::string> all;
  for (const auto& [key, entry] : entries_) all[key] = entry.content;
  return all;
}

void FakeInstallSystem::Restart() {
  // Cleared first so files in use can be deleted too.
  filesInUse.clear();
  for (const std::string& path : atRestart) {
    if (HasFile(path)) {
      entries_.erase(Key(path));
    } else if (HasFolder(path) && Names(path).empty()) {
      entries_.erase(Key(path));
    }
  }
  atRestart.clear();
}

// Only the direct parent is matched against readOnlyFolders: with "c:\ProgramData" read-only,
// making "c:\ProgramData\Kelvane Engineering" fails but folders below that do not.
bool FakeInstallSystem::Writable(const std::string& key) {
  const std::string parent = Parent(key);
  const auto it = entries_.find(parent);
  if (it == entries_.end() || !it->second.folder) return Fail(kPathNotFound);
  for (const std::string& folder : readOnlyFolders) {
    if (Key(folder) == parent) return Fail(kAccessDenied);
  }
  return true;
}

bool FakeInstallSystem::InUse(const std::string& key) const {
  return std::any_of(filesInUse.begin(), filesInUse.end(),
                     [&key](const std::string& file) { return Key(file) == key; });
}

bool FakeInstallSystem::MakeFolder(const char* path) {
  // The counter moves only while failure is armed. With 3, calls 0 to 2 go on and call 3 and every
  // later one fail with 5.
  if (failMakeFolderFrom >= 0 && makeFolderCalls_++ >= failMakeFolderFrom) {
    return Fail(kAccessDenied);
  }
  const std::string key = Key(path);
  if (const auto it = entries_.find(key); it != entries_.end()) {
    // An existing folder counts as success with the error set to 183; an existing file fails.
    error_ = kAlreadyExists;
    return it->second.folder;
  }
  if (!Writable(key)) return false;
  entries_[key] = {path, true, {}};
  // Only folders this call actually made are recorded.
  foldersMade.emplace_back(path);
  return true;
}

// Checks run in this order: missing source (2), folder source (5), target parent (3 or 5), target
// folder (5), target in use (32). An existing file is overwritten, and the entry takes `to` as its
// written path.
bool FakeInstallSystem::CopyFile(const char* from, const char* to) {
  const auto source = entries_.find(Key(from));
  if (source == entries_.end()) return Fail(kFileNotFound);
  if (source->second.folder) return Fail(kAccessDenied);
  const std::string key = Key(to);
  if (!Writable(key)) return false;
  if (const auto it = entries_.find(key); it != entries_.end()) {
    if (it->second.folder) return Fail(kAccessDenied);
    if (InUse(key)) return Fail(kSharingViolation);
  }
  const std::string content = source->second.content;
  entries_[key] = {to, false, content};
  return true;
}

// Fails with 2 if missing, 5 for a folder or read-only parent, and 32 if in use.
bool FakeInstallSystem::DeleteFile(const char* path) {
  const std::string key = Key(path);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return Fail(kFileNotFound);
  if (it->second.folder) return Fail(kAccessDenied);
  if (!Writable(key)) return false;
  if (InUse(key)) return Fail(kSharingViolation);
  entries_.erase(it);
  return true;
}

bool FakeInstallSystem::FileExists(const char* path) {
  return HasFile(path);
}

bool FakeInstallSystem::RemoveFolder(const char* path) {
  const std::string key = Key(path);
  if (!HasFolder(path)) return Fail(kFileNotFound);
  // Only empty folders can be removed; otherwise 145.
  if (!Names(path).empty()) return Fail(kDirNotEmpty);
  if (!Writable(key)) return false;
  entries_.erase(key);
  return true;
}

std::size_t FakeInstallSystem::ListFolder(const char* folder, const char* suffix,
                                          std::span<InstallName> out) {
  if (!HasFolder(folder)) {
    Fail(kPathNotFound);
    return 0;
  }
  // "*.*" lists the folder's own two entries first, as Windows does.
  std::vector<std::string> names;
  // Only the empty suffix lists "." and ".."; subfolders are listed too when their names match.
  if (*suffix == '\0') names = {".", ".."};
  for (const std::string& name : Names(folder)) {
    if (EndsWithIgnoringCase(name, suffix)) names.push_back(name);
  }
  // Stops at out.size() and returns the count written, with nothing to say that more names were
  // left.
  const std::size_t count = std::min(names.size(), out.size());
  for (std::size_t i = 0; i < count; ++i) CopyText(out[i], names[i].c_str());
  return count;
}

bool FakeInstallSystem::InstallationFolder(std::span<char> out) {
  // The folder plus its terminating zero must fit: a 40-character folder needs 41 chars.
  if (!installationFolderReadable || installationFolder.size() + 1 > out.size()) return false;
  CopyText(out, installationFolder.c_str());
  return true;
}

bool FakeInstallSystem::PlaceShortcut(ShortcutKind kind, const char* from, const char* to) {
  // A wrong kind fails the test, but the file is still copied.
  EXPECT_EQ(kind, ShortcutKind::kCopy) << "Windows ships its shortcut ready-made";
  return CopyFile(from, to);
}

bool FakeInstallSystem::OpenRecord(bool create) {
  // An existing key opens whether or not `create` is set. A failed open leaves keyExists and
  // recordOpen_ unchanged.
  if (!keyExists && (!create || keyCannotBeCreated)) return false;
  keyExists = true;
  recordOpen_ = true;
  return true;
}

const FakeInstallSystem::Value* FakeInstallSystem::Find(const std::string& name) const {
  for (const auto& [key, value] : values) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Replaces a value in place, keeping its position; a new name is appended, so values keep their
// first-write order.
void FakeInstallSystem::SetValue(const char* name, Value value) {
  EXPECT_TRUE(recordOpen_) << name << " written with the key closed";
  for (auto& [key, old] : values) {
    if (key == name) {
      old = std::move(value);
      return;
    }
  }
  values.emplace_back(name, std::move(value));
}

void FakeInstallSystem::SetRecordText(const char* name, const char* value) {
  SetValue(name, std::string(value));
}

void FakeInstallSystem::SetRecordNumber(const char* name, std::uint32_t value) {
  SetValue(name, value);
}

void FakeInstallSystem::DeleteRecordValue(const char* name) {
  EXPECT_TRUE(recordOpen_) << name << " deleted with the key closed";
  // Removes every value with that name.
  std::erase_if(values, [name](const auto& value) { return value.first == name; });
}

void FakeInstallSystem::DeleteRecord() {
  // Expects the key closed first, then drops it with all its values.
  EXPECT_FALSE(recordOpen_) << "the key is deleted while it is open";
  keyExists = false;
  values.clear();
}

}  // namespace zk::test
