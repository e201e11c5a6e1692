#pragma once

#include <string>
#include <vector>

#include "install/install_system.h"

namespace zk {

// A shortcut: a file of the program folder placed where the desktop finds it.
struct Shortcut {
  std::string name;    // in the program folder
  std::string target;  // full path
  ShortcutKind kind = ShortcutKind::kCopy;
};

// Where an installation puts things and what its files are called. Folders
// that the finish-install program fills end in the separator; the folders
// the uninstall program empties do not.
struct InstallPlaces {
  char separator = '\\';

  // The finish-install program.
  std::string programFolder;
  std::string installLocation;  // the program folder as the record names it
  std::string dataFolder;
  std::string resourceFolder;  // where the *.rsc and *.img files move to
  std::string finishInstallName;
  std::string programName;
  std::string iconName;
  std::string uninstallName;
  // The installation record: the uninstall key on Windows, a file on Linux.
  std::string record;
  // The first one is the shortcut that a new installation replaces.
  std::vector<Shortcut> shortcuts;
  bool makeShortcutFolders = false;
  // The device-access rule of the DI-1, where the system needs one: copied
  // like a shortcut, but when that fails the installation goes on after
  // `deviceRuleNote` has told the user how to place it.
  Shortcut deviceRule;
  std::string deviceRuleNote;
  std::string deviceRuleRemovalNote;

  // The uninstall program. The program folders are emptied and removed in
  // this order; the last is the program folder itself.
  std::vector<std::string> removedProgramFolders;
  std::string removedDataFolder;
  std::string uninstallFile;
  std::string restartFolder;
  bool removalNeedsRestart = true;
};

// The fixed places of the Windows installation.
InstallPlaces WindowsInstallPlaces();

// A Linux installation under `prefix`: the program folder
// <prefix>/lib/zk-simulator with the resources in its "resources" folder,
// links to the programs in <prefix>/bin, the desktop entry and the icons
// under <prefix>/share, the data folder under `dataRoot` as the simulator
// finds it, and the udev rule in `udevFolder`. Paths are absolute and
// without a trailing '/'.
InstallPlaces LinuxInstallPlaces(const std::string& prefix, const std::string& dataRoot,
                                 const std::string& udevFolder);

}  // namespace zk
