#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

// The installers build every path in a buffer of this size and skip a name
// whose path does not fit; folder listings hold at most kInstallListSize
// names of at most 255 characters.
inline constexpr std::size_t kInstallPathSize = 256;
inline constexpr std::size_t kInstallNameSize = 256;
inline constexpr std::size_t kInstallListSize = 100;
using InstallPath = std::array<char, kInstallPathSize>;
using InstallName = std::array<char, kInstallNameSize>;

// How a shortcut reaches the user's desktop: a copy of a file from the
// program folder, a desktop entry whose program is named by its full path, or
// a link to a program.
enum class ShortcutKind : std::uint8_t { kCopy, kDesktopEntry, kLink };

// What the finish-install and uninstall programs ask of the system. Every
// operation reports failure by its result; LastError then gives the system's
// code for the most recent failure.
class InstallSystem {
 public:
  virtual ~InstallSystem() = default;

  // Creates one folder; an existing folder counts as success.
  virtual bool MakeFolder(const char* path) = 0;
  // Copies a file, replacing `to`.
  virtual bool CopyFile(const char* from, const char* to) = 0;
  virtual bool DeleteFile(const char* path) = 0;
  virtual bool FileExists(const char* path) = 0;
  // Removes the folder when it is empty.
  virtual bool RemoveFolder(const char* path) = 0;
  // The names in `folder` (without a trailing separator) that end in
  // `suffix`, every entry when it is empty ("." and ".." among them where the
  // system lists them); at most out.size(), in listing order. Returns the count.
  virtual std::size_t ListFolder(const char* folder, const char* suffix,
                                 std::span<InstallName> out) = 0;
  // The folder that holds the installation files, without a trailing
  // separator; false when it cannot be read or does not fit.
  virtual bool InstallationFolder(std::span<char> out) = 0;
  // Deletes a file or empty folder when the machine next starts, or at once
  // where the system lets a running program remove itself.
  virtual void DeleteAtRestart(const char* path) = 0;
  virtual int LastError() = 0;

  // Places a shortcut from the program folder at `to`.
  virtual bool PlaceShortcut(ShortcutKind kind, const char* from, const char* to) = 0;
  // Tells the desktop that its shortcuts and icons changed.
  virtual void NotifyShell() = 0;

  // The installation record (the uninstall key of the list of installed
  // programs): opened, or created when `create`, then written value by value.
  virtual bool OpenRecord(bool create) = 0;
  virtual void SetRecordText(const char* name, const char* value) = 0;
  virtual void SetRecordNumber(const char* name, std::uint32_t value) = 0;
  // A value that is not there is skipped.
  virtual void DeleteRecordValue(const char* name) = 0;
  virtual void CloseRecord() = 0;
  // Removes the record itself.
  virtual void DeleteRecord() = 0;

  // A message the user answers with OK.
  virtual void ShowMessage(const char* text) = 0;
  virtual void WaitCursor(bool on) = 0;
};

}  // namespace zk
