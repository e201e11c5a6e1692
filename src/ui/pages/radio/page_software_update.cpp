/*
 * Drives the controller's own update from the page. PageTouch starts it through the transfer
 * engine after a battery check. PagePoll then follows the engine's SoftwareUpdateStatus: it
 * redraws the two bars only when their values change, and calls StatusChanged when the status
 * differs from the one last shown. On loaded, AllLoaded decides whether there is anything to
 * install; on installing, the simulator shows its message and goes back to ready. A failure flag
 * raised while running resets the status and shows the engine's text.
 */
#include "ui/pages/radio/page_software_update.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "radio/transfer_engine.h"
#include "ui/dialogs.h"

namespace zk {

namespace {

// Index 0 is the frame, drawn as b_[0].
enum : std::size_t {
  kBattery = 1,
  kBack = 2,
  kHelp = 3,
  kUpdate = 4,
  kCopyFile = 5,
  kDeleteFile = 6,
  kProgramUpdate = 7,
};
// The warning takes three fields, f_[4] to f_[6].
enum : std::size_t {
  kTitle = 0,
  kStatus = 1,
  kFileCaption = 2,
  kOverallCaption = 3,
  kWarning = 4,
};
// The update button's picture while the update runs: the one after its own.
constexpr std::uint16_t kRunningPicture = 1;
// The status values this page handles. Any other value reaches StatusChanged's default case and
// draws nothing.
constexpr std::uint8_t kReady = 0;
constexpr std::uint8_t kWaiting = 1;
constexpr std::uint8_t kCopying = 2;
constexpr std::uint8_t kLoaded = 4;
constexpr std::uint8_t kInstalling = 5;
// A battery level of 20 or lower refuses the update.
constexpr std::uint8_t kLowestBatteryForUpdate = 20;
constexpr const char* kInstallerFile = "PR2426";
constexpr const char* kNotOnSimulator = "Not Supported on Simulator";
// A fixed rectangle that is not read from the layout.
constexpr Widget kFreeStorage{.x = 5,
                              .y = 217,
                              .width = 200,
                              .height = 18,
                              .font = 1,
                              .foreground = 0x0000,
                              .background = 0xFFFF};

}  // namespace

void PageSoftwareUpdate::PageLoad() {
  UseLayout("KE PageSoftwareUpdate1");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(bars_);
  // Starting from the engine's current status keeps PagePoll from redrawing what PageDraw already
  // shows. The -1 values force the first bar draw, because shown progress is never below 0.
  shownStatus_ = c_.Transfers.SoftwareUpdateStatus;
  shownFile_ = -1;
  shownOverall_ = -1;
}

void PageSoftwareUpdate::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[0]);
  c_.Ui.DrawLabel(f_[kTitle], "Software Update");
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  c_.Ui.DrawWidget(b_[kHelp]);
  DrawFreeStorage();
  // While an update runs, the running view replaces the buttons.
  if (c_.Transfers.SoftwareUpdateStatus != kReady) return DrawRunning();
  for (std::size_t i : {kBack, kUpdate, kCopyFile, kDeleteFile, kProgramUpdate}) {
    c_.Ui.DrawWidget(b_[i]);
  }
  DrawStatus("Ready");
}

void PageSoftwareUpdate::DrawFreeStorage() {
  const std::string text =
      "Free Storage = " + std::to_string(c_.Fs.FsFreeSectors() * 100 / 4096) + "%";
  c_.Ui.DrawLabel(kFreeStorage, text.c_str());
}

void PageSoftwareUpdate::DrawStatus(const char* text) {
  c_.Ui.DrawLabel(f_[kStatus], text);
}

// The other buttons go; the update button shows its running picture and
// the two bars appear.
void PageSoftwareUpdate::DrawRunning() {
  for (std::size_t i : {kBack, kCopyFile, kDeleteFile, kProgramUpdate}) {
    c_.Ui.FillWidget(b_[i], 0xFFFF);
  }
  Widget running = b_[kUpdate];
  running.ImageNumber = static_cast<std::uint16_t>(running.ImageNumber + kRunningPicture);
  c_.Ui.DrawWidget(running);
  c_.Ui.DrawLabel(f_[kFileCaption], "File Progress");
  c_.Ui.DrawLabel(f_[kOverallCaption], "Overall Progress");
  // The next PagePoll then draws both bars on the newly drawn view.
  shownFile_ = -1;
  shownOverall_ = -1;
  // Every status except copying shows the waiting text.
  DrawStatus(c_.Transfers.SoftwareUpdateStatus == kCopying ? "Copying Files"
                                                           : "Waiting for Internet");
}

void PageSoftwareUpdate::PageTouch() {
  // While an update runs, every touch is ignored, including Back.
  if (!IsPress() || c_.Transfers.SoftwareUpdateStatus != kReady) return;
  std::uint32_t& requested = c_.Pages.RequestedPage;
  if (Pressed(b_[kBack])) requested = kPageTools;
  if (Pressed(b_[kUpdate])) StartUpdate();
  // Pages not in this controller yet leave this one as it is.
  for (const auto& [button, page] :
       {std::pair{kCopyFile, kPageCopyFile}, std::pair{kDeleteFile, kPageDeleteFile},
        std::pair{kProgramUpdate, kPageProgramUpdate}}) {
    // Find returning null means the page is not registered, so its button does nothing.
    if (Pressed(b_[button]) && c_.Pages.Find(page) != nullptr) requested = page;
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageSoftwareUpdate", kId);
}

void PageSoftwareUpdate::StartUpdate() {
  if (c_.Ui.BatteryLevel <= kLowestBatteryForUpdate) {
    c_.Dialogs.Message("Battery is too low for update. Please charge and try again.", kId);
    return;
  }
  TransferEngine& t = c_.Transfers;
  // If file mode is refused, the update is not started and no message is shown.
  if (t.TransferEnterFileMode() == 0) return;
  t.TransferStartControllerUpdate();
}

void PageSoftwareUpdate::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  TransferEngine& t = c_.Transfers;
  if (t.SoftwareUpdateStatus != kReady) {
    // A negative TransferProgress draws as 0; the overall value is not clamped.
    const int file = std::max(t.TransferProgress, 0);
    if (file != shownFile_) {
      shownFile_ = file;
      c_.Ui.DrawBar(bars_[0], static_cast<std::uint32_t>(file));
    }
    if (t.UpdateProgress != shownOverall_) {
      shownOverall_ = t.UpdateProgress;
      c_.Ui.DrawBar(bars_[1], static_cast<std::uint32_t>(t.UpdateProgress));
    }
  }
  // Runs before the failure check, so a failure reset in this poll is redrawn on the next one.
  if (t.SoftwareUpdateStatus != shownStatus_) StatusChanged(t.SoftwareUpdateStatus);
  if ((t.TransferFlags & TRANSFER_FAILED) != 0 && t.SoftwareUpdateStatus != kReady) {
    t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_FAILED);
    // Setting ready here makes the next poll see a change from shownStatus_ and call
    // StatusChanged(kReady), which runs PageDraw.
    t.SoftwareUpdateStatus = kReady;
    t.TransferProgress = 0;
    c_.Dialogs.Message(t.TransferStatusText.data(), kId);
  }
}

void PageSoftwareUpdate::StatusChanged(std::uint8_t status) {
  shownStatus_ = status;
  switch (status) {
    case kReady:
      PageDraw();
      break;
    case kWaiting:
    case kCopying:
      DrawRunning();
      break;
    case kLoaded:
      AllLoaded();
      break;
    case kInstalling:
      for (std::size_t i = 0; i < 3; ++i) {
        static constexpr std::array<const char*, 3> kLines = {
            "IMPORTANT: DO NOT TOUCH!", "Updating ZK-2 Program...", "Wait 1 to 50 minutes."};
        c_.Ui.DrawLabel(f_[kWarning + i], kLines[i]);
      }
      // Because shownStatus_ is still kInstalling, the next poll redraws the ready page.
      c_.Transfers.SoftwareUpdateStatus = kReady;
      c_.Dialogs.Message(kNotOnSimulator, kId);
      break;
    default:
      break;
  }
}

// The loaded program is installed only when it is a different version and
// its installer came with it; the simulator cannot install it.
void PageSoftwareUpdate::AllLoaded() {
  TransferEngine& t = c_.Transfers;
  const int program = c_.Fs.FsFindFile(kSoftwarePart);
  std::array<char, 8> version{};
  // No program, a version field of 1 byte or less, or the same first 7 characters as
  // kSoftwareVersion all mean there is nothing to install.
  if (program < 0 || c_.Fs.FsGetHeaderField(program, 3, version) <= 1 ||
      std::strncmp(version.data(), kSoftwareVersion, 7) == 0) {
    DrawFreeStorage();
    t.SoftwareUpdateStatus = kReady;
    return;
  }
  if (c_.Fs.FsFindFile(kInstallerFile) < 0) {
    t.SoftwareUpdateStatus = kReady;
    c_.Dialogs.Message("Program not found!", kId);
    return;
  }
  // shownStatus_ is kLoaded, so the next poll passes kInstalling to StatusChanged.
  t.SoftwareUpdateStatus = kInstalling;
}

}  // namespace zk
