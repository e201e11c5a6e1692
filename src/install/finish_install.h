#pragma once

#include <string>
#include <utility>

#include "install/install_places.h"
#include "install/install_system.h"

namespace zk {

// The maker's web address the installation record names; a build setting.
inline constexpr const char* kMakerWebAddress = ZK_MAKER_WEB_ADDRESS;

inline constexpr const char* kFinishInstallWaitText =
    "Installing Travorin ZK Simulator Program. Please wait....";
inline constexpr const char* kFinishInstallDoneText =
    "Finished Installing Travorin ZK Simulator Program!";
inline constexpr const char* kNoDirectoriesText = "Error - Could not create directories!";
inline constexpr const char* kNoShortcutFormat = "Error - Could not create shortcut! Code:%d";
inline constexpr const char* kNoTargetFolderText = "Create Target Directory Failed";
inline constexpr const char* kCurrentPathTooLongText = "ERROR - Current Path Too Long!";

// The finish-install program: copies the installation files into the
// program folder, places the shortcuts, moves the resource files on, writes
// the installation record and deletes the import marker, all on the first
// tick of its 100 ms timer; about two seconds later it finishes. Files the
// installation placed before a failure stay.
class FinishInstall {
 public:
  static constexpr int kTickMs = 100;
  enum class Result { kRunning, kFinished, kFailed };

  FinishInstall(InstallSystem& system, InstallPlaces places)
      : system_(system), places_(std::move(places)) {}

  // One timer tick. Once it has returned kFinished or kFailed, the dialog
  // closes and shows FinalMessage(); later ticks change nothing.
  Result Tick();

  const std::string& FinalMessage() const { return finalMessage_; }
  // 0 until the installation step has run through, then 1.
  int Phase() const { return phase_; }

 private:
  Result Install();
  Result Fail(std::string message);
  void CopyInstallationFiles();
  bool PlaceShortcuts();
  void PlaceDeviceRule();
  void MoveFiles(const char* suffix);
  void WriteRecord();
  bool MakeFoldersFor(const std::string& folder);
  void DeleteInFolder(const std::string& folder, const char* name);

  InstallSystem& system_;
  const InstallPlaces places_;
  int phase_ = 0;
  int finishCounter_ = 0;
  Result result_ = Result::kRunning;
  std::string finalMessage_;
};

}  // namespace zk
