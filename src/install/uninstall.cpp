/*
 * Removes an installation in a fixed order: program folders, data folder, shortcuts and device
 * rule, self-removal through DeleteAtRestart, then the record and a closing message. EmptyFolder
 * deletes files only, so nested folders must be listed before their parents.
 */
#include "install/uninstall.h"

#include <array>

#include "install/install_paths.h"

namespace zk {

namespace {

// Every value the record may hold; DeleteRecordValue skips absent ones, such as InstallDate, which
// WriteRecord does not write.
constexpr std::array kRecordValues = {"DisplayName",     "DisplayIcon",     "DisplayVersion",
                                      "InstallDate",     "InstallLocation", "Publisher",
                                      "UninstallString", "URLInfoAbout",    "NoModify",
                                      "NoRepair",        "MajorVersion",    "MinorVersion"};

}  // namespace

void EmptyFolder(InstallSystem& system, const char* folder, char separator) {
  std::array<InstallName, kInstallListSize> names;
  const std::size_t count = system.ListFolder(folder, "", names);
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = names[i].data();
    if (IsDotEntry(name)) continue;
    InstallPath path;
    // A name whose path does not fit is left, like a file that fails to delete.
    if (JoinPath(path, folder, separator, name)) system.DeleteFile(path.data());
  }
}

void Uninstall(InstallSystem& system, const InstallPlaces& places) {
  // The program folder holds the running uninstall program, so removing it
  // may have to wait for the restart below.
  for (const std::string& folder : places.removedProgramFolders) {
    EmptyFolder(system, folder.c_str(), places.separator);
    // Removal happens only once the folder is empty, so a folder with leftover files stays.
    system.RemoveFolder(folder.c_str());
  }
  EmptyFolder(system, places.removedDataFolder.c_str(), places.separator);
  system.RemoveFolder(places.removedDataFolder.c_str());

  for (const Shortcut& shortcut : places.shortcuts) system.DeleteFile(shortcut.target.c_str());
  if (!places.deviceRule.target.empty()) {
    const char* rule = places.deviceRule.target.c_str();
    // The note appears only when the rule could not be deleted and is still there; an absent rule
    // is not reported.
    if (!system.DeleteFile(rule) && system.FileExists(rule)) {
      system.ShowMessage(places.deviceRuleRemovalNote.c_str());
    }
  }

  // The file goes before its folder, so the folder can be empty when it is removed.
  system.DeleteAtRestart(places.uninstallFile.c_str());
  system.DeleteAtRestart(places.restartFolder.c_str());

  // The record is opened, never created, so a missing record is left alone.
  if (system.OpenRecord(false)) {
    for (const char* value : kRecordValues) system.DeleteRecordValue(value);
    system.CloseRecord();
    system.DeleteRecord();
  }
  system.ShowMessage(places.removalNeedsRestart ? kUninstallRebootText : kUninstallDoneText);
}

}  // namespace zk
