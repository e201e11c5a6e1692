/*
 * Runs the installation as a timer-driven state machine. The first Tick calls Install, which does
 * every installation step at once and then sets phase_ to 1; later ticks only count toward the
 * finishing message. Install works in a fixed order: create the folders, copy the files beside the
 * program into the program folder, place the shortcuts and the device rule, move the resource
 * files on, write the record and delete the import marker. A fatal failure goes through Fail, and
 * Tick stores that result in result_, so every later tick returns it unchanged.
 */
#include "install/finish_install.h"

#include <array>
#include <cstdio>

#include "install/install_paths.h"

namespace zk {

namespace {

// Together with kFinishStep this sets the pause after installation: at kTickMs of 100, the
// counting ticks take a little over two seconds.
constexpr int kFinishCount = 2000;
constexpr int kFinishStep = 100;
constexpr const char* kMarkerName = "RscLoaded";
// Folder creation is given a path that ends in a file name.
constexpr const char* kFolderProbe = "dummy.txt";

}  // namespace

FinishInstall::Result FinishInstall::Tick() {
  // result_ changes only through the assignments in this method, so a stored kFinished or kFailed
  // is returned at once.
  if (result_ != Result::kRunning) return result_;
  // Fail does not set result_ itself; storing Install's result here is what makes a failure stick.
  if (phase_ == 0) return result_ = Install();
  // The counter grows by 101 a tick, so the final message comes on the 21st
  // tick after the installation step.
  finishCounter_ += 1;
  if (finishCounter_ < kFinishCount) {
    finishCounter_ += kFinishStep;
    return Result::kRunning;
  }
  // The wait cursor turned on at the start of Install stays on through the counting ticks and is
  // turned off only here or in Fail.
  system_.WaitCursor(false);
  finalMessage_ = kFinishInstallDoneText;
  return result_ = Result::kFinished;
}

FinishInstall::Result FinishInstall::Install() {
  system_.WaitCursor(true);
  // The program folder must exist before old files in it can be deleted and new ones copied;
  // failing to create it ends the installation.
  if (!MakeFoldersFor(places_.programFolder)) return Fail(kNoDirectoriesText);
  // A new program and shortcut always replace the old ones.
  DeleteInFolder(places_.programFolder, places_.shortcuts.front().name.c_str());
  // Together with the line above, this needs places_.shortcuts to hold at least one entry, because
  // front() is read.
  DeleteInFolder(places_.programFolder, places_.programName.c_str());
  // Copy problems are shown by message inside CopyInstallationFiles and never stop the
  // installation.
  CopyInstallationFiles();
  if (!PlaceShortcuts()) {
    char text[64];
    // LastError is read right after the failing shortcut call, so the code belongs to that
    // failure; the text is cut to fit 64 bytes.
    std::snprintf(text, sizeof text, kNoShortcutFormat, system_.LastError());
    return Fail(text);
  }
  // Reached only when every shortcut was placed.
  system_.NotifyShell();
  // An empty rule name, as in the Windows places, skips the device rule; a failed rule never stops
  // the installation.
  if (!places_.deviceRule.name.empty()) PlaceDeviceRule();
  if (!MakeFoldersFor(places_.dataFolder)) return Fail(kNoDirectoriesText);
  // When the resource folder is the data folder, as on Windows, it has just been created and is
  // not made twice.
  if (places_.resourceFolder != places_.dataFolder && !MakeFoldersFor(places_.resourceFolder)) {
    return Fail(kNoDirectoriesText);
  }
  // Runs after the copy into the program folder, so the *.rsc and *.img files that were copied
  // there are the ones moved on.
  MoveFiles(".rsc");
  MoveFiles(".img");
  WriteRecord();
  // The simulator imports the new resources at its next start.
  DeleteInFolder(places_.dataFolder, kMarkerName);
  // With phase_ at 1, the following ticks go to the finishing count instead of running Install
  // again.
  phase_ = 1;
  return Result::kRunning;
}

// The message becomes FinalMessage(); the returned kFailed is for Tick to store.
FinishInstall::Result FinishInstall::Fail(std::string message) {
  system_.WaitCursor(false);
  finalMessage_ = std::move(message);
  return Result::kFailed;
}

// Appends kFolderProbe because MakeFolders never creates a path's last component. For example,
// "/opt/lib/zk-simulator/" becomes "/opt/lib/zk-simulator/dummy.txt", and /opt, /opt/lib and
// /opt/lib/zk-simulator are created. Returns false when the joined path does not fit.
bool FinishInstall::MakeFoldersFor(const std::string& folder) {
  InstallPath probe;
  return JoinPath(probe, folder.c_str(), places_.separator, kFolderProbe) &&
         MakeFolders(system_, probe.data(), places_.separator);
}

// A name whose path does not fit is passed by, and DeleteFile's result is ignored, so a missing
// file is no error.
void FinishInstall::DeleteInFolder(const std::string& folder, const char* name) {
  InstallPath path;
  if (JoinPath(path, folder.c_str(), places_.separator, name)) system_.DeleteFile(path.data());
}

// Every file beside the finish-install program goes into the program folder.
// Neither failure here stops the installation.
void FinishInstall::CopyInstallationFiles() {
  // Install has already created this folder, so this repeats the check; a failure shows a message
  // and copies nothing.
  if (!MakeFoldersFor(places_.programFolder)) {
    system_.ShowMessage(kNoTargetFolderText);
    return;
  }
  InstallPath current;
  if (!system_.InstallationFolder(current)) {
    system_.ShowMessage(kCurrentPathTooLongText);
    return;
  }
  std::array<InstallName, kInstallListSize> names;
  // An empty suffix lists every entry, up to kInstallListSize names; entries beyond that are not
  // copied.
  const std::size_t count = system_.ListFolder(current.data(), "", names);
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = names[i].data();
    // The finish-install program itself is not copied into the program folder.
    if (IsDotEntry(name) || places_.finishInstallName == name) continue;
    InstallPath from;
    InstallPath to;
    // A name too long for either path is passed by, like a file that fails to copy.
    if (JoinPath(from, current.data(), places_.separator, name) &&
        JoinPath(to, places_.programFolder.c_str(), places_.separator, name)) {
      system_.CopyFile(from.data(), to.data());
    }
  }
}

// Stops at the first shortcut whose folders or placement fail, which leaves LastError for the
// caller's message. A shortcut whose source path does not fit is skipped and does not count as a
// failure.
bool FinishInstall::PlaceShortcuts() {
  for (const Shortcut& shortcut : places_.shortcuts) {
    InstallPath from;
    if (!JoinPath(from, places_.programFolder.c_str(), places_.separator, shortcut.name.c_str())) {
      continue;
    }
    const char* to = shortcut.target.c_str();
    // Only when the places ask for it are the target's parent folders created first.
    if (places_.makeShortcutFolders && !MakeFolders(system_, to, places_.separator)) return false;
    if (!system_.PlaceShortcut(shortcut.kind, from.data(), to)) return false;
  }
  return true;
}

void FinishInstall::PlaceDeviceRule() {
  InstallPath from;
  // Either a source path that does not fit or a failed copy shows deviceRuleNote instead of
  // failing the installation.
  if (!JoinPath(from, places_.programFolder.c_str(), places_.separator,
                places_.deviceRule.name.c_str()) ||
      !system_.CopyFile(from.data(), places_.deviceRule.target.c_str())) {
    system_.ShowMessage(places_.deviceRuleNote.c_str());
  }
}

// A file whose copy fails stays where it is rather than being lost.
void FinishInstall::MoveFiles(const char* suffix) {
  std::array<InstallName, kInstallListSize> names;
  const std::size_t count = system_.ListFolder(places_.programFolder.c_str(), suffix, names);
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = names[i].data();
    if (IsDotEntry(name)) continue;
    InstallPath from;
    InstallPath to;
    if (JoinPath(from, places_.programFolder.c_str(), places_.separator, name) &&
        JoinPath(to, places_.resourceFolder.c_str(), places_.separator, name) &&
        system_.CopyFile(from.data(), to.data())) {
      system_.DeleteFile(from.data());
    }
  }
}

// Writes only when the record can be opened or created; otherwise nothing is written and the
// installation still goes on.
void FinishInstall::WriteRecord() {
  if (!system_.OpenRecord(true)) return;
  InstallPath icon;
  InstallPath uninstall;
  // Both paths are built before any value is written. A path that does not fit leaves its value
  // out of the record rather than writing a cut-off path.
  const bool iconFits =
      JoinPath(icon, places_.programFolder.c_str(), places_.separator, places_.iconName.c_str());
  const bool uninstallFits = JoinPath(uninstall, places_.programFolder.c_str(), places_.separator,
                                      places_.uninstallName.c_str());
  system_.SetRecordText("DisplayName", "Travorin ZK Simulator");
  if (iconFits) system_.SetRecordText("DisplayIcon", icon.data());
  system_.SetRecordText("DisplayVersion", "2.09");
  system_.SetRecordText("InstallLocation", places_.installLocation.c_str());
  system_.SetRecordText("Publisher", "Kelvane Engineering Inc.");
  if (uninstallFits) system_.SetRecordText("UninstallString", uninstall.data());
  system_.SetRecordText("URLInfoAbout", kMakerWebAddress);
  system_.SetRecordNumber("NoModify", 1);
  system_.SetRecordNumber("NoRepair", 1);
  system_.SetRecordNumber("MajorVersion", 2);
  system_.SetRecordNumber("MinorVersion", 9);
  system_.CloseRecord();
}

}  // namespace zk
