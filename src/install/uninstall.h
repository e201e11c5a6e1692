#pragma once

#include <string>

#include "install/install_places.h"
#include "install/install_system.h"

namespace zk {

inline constexpr const char* kUninstallCaption = "Travorin ZK Simulator Uninstaller";
inline constexpr const char* kUninstallQuestion =
    "Pressing Continue will remove the Travorin ZK Simulator Program and the Travorin ZK "
    "Simulator files that have been loaded to its memory including Pictures, Sounds, Light "
    "Effects Etc.";
inline constexpr const char* kUninstallDoneText = "Travorin ZK Simualtor Removed.";
inline constexpr const char* kUninstallRebootText =
    "Travorin ZK Simualtor Removed. Reboot this computer to complete the Uninstall.";

// The removal behind "Continue": empties and removes the program and data
// folders, deletes the shortcuts, has the uninstall program and its folder
// removed at the next restart where it cannot remove them now, and deletes
// the installation record; last it shows the final message. Every single
// step ignores its own failure.
void Uninstall(InstallSystem& system, const InstallPlaces& places);

// Deletes the files of `folder` (its first kInstallListSize entries); its
// sub-folders stay.
void EmptyFolder(InstallSystem& system, const char* folder, char separator);

}  // namespace zk
