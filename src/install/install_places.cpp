/*
 * Fills InstallPlaces for the two platforms: fixed paths for Windows, and for Linux, paths derived
 * from the prefix, data root and udev folder the caller passes. The finish-install and uninstall
 * code read only these fields, so every path either one touches is decided here.
 */
#include "install/install_places.h"

#include <algorithm>
#include <array>

namespace zk {

namespace {

// The square sizes the icon is drawn in, from the build.
constexpr std::array kIconSizes = {ZK_ICON_SIZES};

// The file name of the icon of one size, as it lies in the program folder.
std::string IconFile(int size) {
  return "zk-simulator-" + std::to_string(size) + ".png";
}

}  // namespace

InstallPlaces WindowsInstallPlaces() {
  InstallPlaces p;
  p.separator = '\\';
  p.programFolder = "c:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator\\";
  // The program folder without its trailing separator, as the record stores it.
  p.installLocation = "C:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator";
  p.dataFolder = "c:\\ProgramData\\Kelvane Engineering\\Travorin ZK Simulator\\";
  // The resources move into the data folder itself, so Install creates no separate resource
  // folder.
  p.resourceFolder = p.dataFolder;
  p.finishInstallName = "ZkSimulatorFinishInstall.exe";
  p.programName = "ZK Simulator.exe";
  p.iconName = "TvIcon.ico";
  p.uninstallName = "TravorinZkSimulatorUninstall.exe";
  p.record = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TravorinZkSimulator";
  // The only shortcut, so it is also the one Install deletes from the program folder before
  // copying.
  p.shortcuts = {{"ZK Simulator.lnk", "c:\\Users\\Public\\Desktop\\ZK Simulator.lnk"}};

  p.removedProgramFolders = {"c:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator"};
  p.removedDataFolder = "C:\\ProgramData\\Kelvane Engineering\\Travorin ZK Simulator";
  p.uninstallFile =
      "C:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator\\"
      "TravorinZkSimulatorUninstall.exe";
  p.restartFolder = "C:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator";
  // The running uninstall program cannot remove its own file and folder here, so both wait for the
  // restart.
  p.removalNeedsRestart = true;
  return p;
}

InstallPlaces LinuxInstallPlaces(const std::string& prefix, const std::string& dataRoot,
                                 const std::string& udevFolder) {
  InstallPlaces p;
  p.separator = '/';
  p.installLocation = prefix + "/lib/zk-simulator";
  p.programFolder = p.installLocation + "/";
  p.dataFolder = dataRoot + "/Kelvane Engineering/Travorin ZK Simulator/";
  // Beside the program, where the simulator looks for them first; the data
  // folder keeps only what the simulator itself writes.
  p.resourceFolder = p.programFolder + "resources/";
  p.finishInstallName = "zk-finish-install";
  p.programName = "zk-simulator";
  // The largest icon size names the icon in the record.
  p.iconName = IconFile(*std::max_element(kIconSizes.begin(), kIconSizes.end()));
  p.uninstallName = "zk-uninstall";
  p.record = p.programFolder + "install-record";

  const std::string share = prefix + "/share";
  // Pushed first, so the desktop entry is the shortcut that Install replaces.
  p.shortcuts.push_back({"zk-simulator.desktop", share + "/applications/zk-simulator.desktop",
                         ShortcutKind::kDesktopEntry});
  for (const int size : kIconSizes) {
    const std::string square = std::to_string(size) + "x" + std::to_string(size);
    // Icon shortcuts keep the default kCopy kind, and each size goes to its own folder; size 48
    // goes to share/icons/hicolor/48x48/apps/zk-simulator.png.
    p.shortcuts.push_back(
        {IconFile(size), share + "/icons/hicolor/" + square + "/apps/zk-simulator.png"});
  }
  for (const char* program : {"zk-simulator", "zk-uninstall"}) {
    // Both programs get a link under <prefix>/bin.
    p.shortcuts.push_back({program, prefix + "/bin/" + program, ShortcutKind::kLink});
  }
  // None of the share or bin folders is assumed to exist.
  p.makeShortcutFolders = true;

  // The rule's name in the program folder, and its full target path.
  p.deviceRule = {"60-zk-di1.rules", udevFolder + "/60-zk-di1.rules"};
  p.deviceRuleNote = std::string(
                         "The DI-1 radio interface needs its udev rule, and placing it needs "
                         "root. As root, run:\n  install -m 644 '") +
                     p.programFolder + p.deviceRule.name + "' '" + udevFolder +
                     "/'\nthen plug the DI-1 in again.";
  p.deviceRuleRemovalNote = "Removing the udev rule of the DI-1 needs root. As root, run:\n  rm '" +
                            p.deviceRule.target + "'";

  // The resources folder comes first because EmptyFolder leaves sub-folders, so the program folder
  // can be removed only after it is gone.
  p.removedProgramFolders = {p.programFolder + "resources", p.installLocation};
  p.removedDataFolder = dataRoot + "/Kelvane Engineering/Travorin ZK Simulator";
  p.uninstallFile = p.programFolder + p.uninstallName;
  p.restartFolder = p.installLocation;
  // A running program can remove its own file and folder here.
  p.removalNeedsRestart = false;
  return p;
}

}  // namespace zk
