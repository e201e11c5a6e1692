/*
 * Shows the controller's settings, edits them and saves them to a file. Name and password go
 * through text-entry dialogs whose results PageLoad takes back, brightness goes through the slider
 * dialog, and keyboard layout and auto power-off toggle in place. Saving is a step machine:
 * StartSave writes the calibration file at once if it is missing, sets saveStep_ to 1 and holds
 * saveBusy_. After that, each PagePoll calls ConfigSaveStep, which moves at most one step, and
 * only when the file system is idle. The hold is released and the done button is redrawn once the
 * step is back at 0.
 */
#include "ui/pages/general/page_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/controller_configuration.h"
#include "core/controller_identity.h"
#include "products/product_selection.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"
#include "ui/draw.h"

namespace zk {

namespace {
// Records in the layout's button table. Records 10 and 11 are loaded into b_ but are never drawn
// or tested.
enum : std::size_t {
  kDone = 1,
  kName = 2,
  kPassword = 3,
  kBattery = 4,
  kHelp = 5,
  kSave = 6,
  kBusy = 7,
  kKeyboardLayout = 8,
  kBrightness = 9,
  kAutoPowerOff = 12,
  kRepeaters1 = 13,
  kRepeaters2 = 14,
};
// Records of the first field table, loaded into f_.
enum : std::size_t {
  kTitle = 0,
  kNameField = 1,
  kPasswordField = 2,
  kSaveStatus = 3,
  kLayoutCaption = 4,
  kBrightnessValue = 5,
  kPowerOffCaption = 6,
  kProgramLine = 7,
  kHardwareLine = 8,
};
// Records of the second field table, loaded into r_ by LoadFields2.
enum : std::size_t { kSaveBar = 0, kBrightnessBar = 1 };

// The keyboard layout button shows kLayout1Image for layout 1 and kLayout0Image for any other
// value. The power-off button shows one of two images for on and off.
constexpr std::uint16_t kLayout1Image = 4, kLayout0Image = 3;
constexpr std::uint16_t kPowerOffOnImage = 2, kPowerOffOffImage = 1;
// The progress that ConfigSaveStep reaches only at its last step. PagePoll shows "Done" when it
// sees this value.
constexpr int kSaveDone = 4;

constexpr const char* kConfigurationFile = "ZK-2 Configuration";
constexpr const char* kCalibrationFile = "ZK-2 KE Configuration";
constexpr const char* kNoMemoryText = "Not Enough Memory to Save File. Delete Unused Files.";

// Each ticket ties a dialog's result back to this page. The brightness slider's result is never
// taken here; PagePoll redraws the brightness whenever the configuration's value differs from the
// value shown.
constexpr DialogTicket kNameEntry{kPageSetup, 0};
constexpr DialogTicket kPasswordEntry{kPageSetup, 1};
constexpr DialogTicket kBrightnessSlider{kPageSetup, 2};
}  // namespace

// This also runs when a dialog returns to the page. Take gives the result for the ticket, and only
// an accepted entry is written, with kPasswordChars or kNameChars passed as the limit.
void PageSetup::PageLoad() {
  UseLayout("KE PageSetup");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  if (const DialogResult password = c_.Dialogs.Take(kPasswordEntry); password.Accepted()) {
    c_.Configuration.SetPassword(password.text, kPasswordChars);
  }
  if (const DialogResult name = c_.Dialogs.Take(kNameEntry); name.Accepted()) {
    c_.Configuration.SetName(name.text, kNameChars);
  }
}

void PageSetup::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[0]);
  ui.DrawWidget(b_[kDone]);
  ui.DrawLabel(f_[kTitle], "Setup");
  for (std::size_t i : {kName, kPassword, kBattery, kHelp, kSave}) ui.DrawWidget(b_[i]);
  ui.DrawLabel(f_[kLayoutCaption], "Keyboard Layout");
  ui.DrawWidget(b_[kBrightness]);
  ui.DrawLabel(f_[kPowerOffCaption], "Auto Power Off");
  ui.DrawWidget(b_[kRepeaters1]);
  ui.DrawWidget(b_[kRepeaters2]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);

  // The password is shown as one '*' per character. The i + 1 bound keeps the last element as the
  // terminator, so at most kPasswordField - 1 stars appear.
  std::array<char, ControllerConfiguration::kPasswordField> mask{};
  const std::size_t n = std::strlen(c_.Configuration.Password());
  for (std::size_t i = 0; i < n && i + 1 < mask.size(); ++i) mask[i] = '*';
  ui.DrawLabel(f_[kPasswordField], mask.data());
  ui.DrawLabel(f_[kNameField], c_.Configuration.Name());
  DrawKeyboardLayout();
  DrawBrightness();
  DrawAutoPowerOff();

  // One 64-byte buffer serves both version lines; snprintf cuts longer text to fit.
  std::array<char, 64> line{};
  std::snprintf(line.data(), line.size(), "Program - %s %s", kSoftwarePart, kSoftwareVersion);
  ui.DrawLabel(f_[kProgramLine], line.data());
  std::snprintf(line.data(), line.size(), "Hardware - %s %s", c_.Hardware.serial.data(),
                c_.Hardware.hardwareVersion.data());
  ui.DrawLabel(f_[kHardwareLine], line.data());
}

// Remembers the value drawn in shownBrightness_, which starts at -1, so the first poll always
// draws. After that PagePoll redraws only when the configuration's brightness changes.
void PageSetup::DrawBrightness() {
  const std::uint8_t brightness = c_.Configuration.Brightness();
  shownBrightness_ = brightness;
  c_.Ui.DrawBar(r_[kBrightnessBar], brightness);
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%u %%", static_cast<unsigned>(brightness));
  c_.Ui.DrawLabel(f_[kBrightnessValue], text.data());
}

void PageSetup::DrawKeyboardLayout() {
  b_[kKeyboardLayout].ImageNumber =
      c_.Configuration.KeyboardLayout() == 1 ? kLayout1Image : kLayout0Image;
  c_.Ui.DrawWidget(b_[kKeyboardLayout]);
}

void PageSetup::DrawAutoPowerOff() {
  b_[kAutoPowerOff].ImageNumber =
      c_.Configuration.AutoPowerOff() ? kPowerOffOnImage : kPowerOffOffImage;
  c_.Ui.DrawWidget(b_[kAutoPowerOff]);
}

// Each poll redraws the battery and busy indicators and redraws the brightness if it changed. If a
// save is running, it then advances the save by at most one step.
void PageSetup::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  c_.Ui.DrawBusyIndicator(b_[kBusy]);
  if (c_.Configuration.Brightness() != shownBrightness_) DrawBrightness();
  if (saveStep_ == 0) return;
  const int progress = ConfigSaveStep();
  // However the save ended, the home button works again.
  if (saveStep_ == 0) saveBusy_.Release();
  // The bar is redrawn only for a new positive progress. When SaveRefused resets progress to 0,
  // the bar is left as it was, but shownProgress_ still follows the new value.
  if (progress != shownProgress_ && progress > 0) c_.Ui.DrawBar(r_[kSaveBar], progress);
  shownProgress_ = progress;
  // StartSave filled the done button over, so it is drawn again here together with the "Done"
  // label.
  if (progress == kSaveDone) {
    c_.Ui.DrawLabel(f_[kSaveStatus], "Done");
    c_.Ui.DrawWidget(b_[kDone]);
  }
}

// "Idle" for the save is a service step with nothing more to do right now,
// which includes a created file waiting for its data.
bool PageSetup::FsReady() {
  // Every save step checks this first, so while the file system is busy the same step simply
  // repeats on the next poll.
  return c_.Fs.FsService() == 0;
}

// Trace of the steps: 1 deletes an existing file and goes to 2, or goes straight to 3 if there is
// none. 2 waits for the delete and sets progress to 1. 3 creates a file sized as the header plus
// kBytes, writes the header and sets progress to 2. 4 writes the configuration bytes and sets
// progress to 3. 5 waits, sets the step to 0 and sets progress to kSaveDone. Without an old file,
// progress stays 0 until step 3.
int PageSetup::ConfigSaveStep() {
  FileSystem& fs = c_.Fs;
  switch (saveStep_) {
    case 1:
      if (!FsReady()) break;
      if (const int index = fs.FsFindFile(kConfigurationFile); index >= 0) {
        fs.FsDeleteFile(index);
        saveStep_ = 2;
      } else {
        saveStep_ = 3;
      }
      break;
    case 2:
      if (!FsReady()) break;
      saveStep_ = 3;
      saveProgress_ = 1;
      break;
    case 3: {
      if (!FsReady()) break;
      std::array<std::uint8_t, FileSystem::kHeaderWindow> header{};
      const int length =
          FileSystem::FsBuildHeader(header, kConfigurationFile, "Configuration", "2");
      // If the header can't be built or the file can't be created, the save stops here through
      // SaveRefused, which sets progress back to 0.
      if (length < 0 || fs.FsCreateFile(static_cast<std::uint32_t>(length) +
                                        ControllerConfiguration::kBytes) != kFsOk) {
        SaveRefused();
        break;
      }
      // The new file is serviced until idle within this same poll, so the header write follows the
      // create directly.
      fs.FsServiceUntilIdle();
      // Only the first length bytes of the header window belong to the file.
      fs.FsWriteFile(std::span(header).first(static_cast<std::size_t>(length)));
      saveStep_ = 4;
      saveProgress_ = 2;
      break;
    }
    case 4:
      if (!FsReady()) break;
      fs.FsWriteFile(c_.Configuration.bytes);
      saveStep_ = 5;
      saveProgress_ = 3;
      break;
    case 5:
      if (!FsReady()) break;
      saveStep_ = 0;
      saveProgress_ = kSaveDone;
      break;
    default:
      break;
  }
  return saveProgress_;
}

// A refused file leaves the configuration in memory only. The page must not
// stay busy: the done button comes back and the user is told why.
void PageSetup::SaveRefused() {
  saveStep_ = 0;
  saveProgress_ = 0;
  c_.Ui.DrawWidget(b_[kDone]);
  c_.Dialogs.Message(kNoMemoryText, kPageSetup);
}

// The calibration is saved once, beside the first configuration.
bool PageSetup::WriteCalibrationFile() {
  FileSystem& fs = c_.Fs;
  // The buffer holds the header window plus 18 bytes for the calibration values, written two bytes
  // each by PutU16 just after the header.
  std::array<std::uint8_t, FileSystem::kHeaderWindow + 18> file{};
  const int length = FileSystem::FsBuildHeader(file, kCalibrationFile, "Configuration", "1");
  // A failed header or a refused create returns false before anything is written.
  if (length < 0) return false;
  const std::size_t at = static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < CalibrationRecord::kValues; ++i) {
    PutU16(file, at + 2 * i, c_.Calibration.values[i]);
  }
  const std::size_t size = at + 18;
  fs.FsServiceUntilIdle();
  if (fs.FsCreateFile(static_cast<std::uint32_t>(size)) != kFsOk) return false;
  fs.FsServiceUntilIdle();
  // The file goes out in pieces of at most kMaxChunk bytes, with the file system serviced to idle
  // after each write.
  for (std::size_t done = 0; done < size; done += FileSystem::kMaxChunk) {
    const std::size_t n = std::min<std::size_t>(FileSystem::kMaxChunk, size - done);
    fs.FsWriteFile(std::span(file).subspan(done, n));
    fs.FsServiceUntilIdle();
  }
  return true;
}

void PageSetup::StartSave() {
  // The calibration file is written only if it is absent. With no free sector, the user gets a
  // message that returns to the main page, and no save starts.
  if (c_.Fs.FsFindFile(kCalibrationFile) < 0) {
    if (c_.Fs.FsFreeSectors() == 0) {
      c_.Dialogs.Message(kNoMemoryText, kPageMain);
      return;
    }
    WriteCalibrationFile();
  }
  // Filling the done button hides it while the save runs. saveBusy_ keeps its hold until PagePoll
  // releases it at step 0.
  c_.Ui.FillWidget(b_[kDone], 0xFFFF);
  saveBusy_ = c_.HoldBusy();
  c_.Ui.DrawLabel(f_[kSaveStatus], "Progress");
  c_.Ui.DrawWidget(b_[kBusy]);
  saveStep_ = 1;
  saveProgress_ = 0;
  shownProgress_ = 0;
}

void PageSetup::PageTouch() {
  // Only presses count, and none while an operation is busy. Each button is tested on its own, and
  // the results of the text entries arrive later through PageLoad.
  if (!IsPress() || c_.OperationBusy != 0) return;
  std::uint32_t& requested = c_.Pages.RequestedPage;
  if (Pressed(b_[kDone])) requested = kPageMain;
  // A second press during a save does not restart it.
  if (Pressed(b_[kSave]) && saveStep_ == 0) StartSave();
  if (Pressed(b_[kPassword])) c_.Dialogs.EditText(kPasswordEntry, "Password", 3, 12);
  if (Pressed(b_[kName])) c_.Dialogs.EditText(kNameEntry, "Name", 2, 31);
  if (Pressed(b_[kKeyboardLayout])) {
    // The layout flips between 1 and 0; any other stored value becomes 1.
    c_.Configuration.SetKeyboardLayout(c_.Configuration.KeyboardLayout() == 1 ? 0 : 1);
    DrawKeyboardLayout();
  }
  if (Pressed(b_[kRepeaters1]) || Pressed(b_[kRepeaters2])) {
    c_.Selection.ClearRepeaterTarget();
    requested = kPageSelectRepeaters;
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageSetup", kPageSetup);
  if (Pressed(b_[kBrightness])) {
    // The slider opens at the current brightness, with a range of 12 to 100 percent.
    SliderRequest s;
    s.value = c_.Configuration.Brightness();
    s.minimum = 12;
    s.maximum = 100;
    CopyText(s.title, "Backlight Brightness");
    CopyText(s.unit, "%");
    s.SliderKind = kSliderBacklight;
    c_.Dialogs.Slide(kBrightnessSlider, s);
  }
  if (Pressed(b_[kAutoPowerOff])) {
    c_.Configuration.SetAutoPowerOff(!c_.Configuration.AutoPowerOff());
    DrawAutoPowerOff();
  }
}

}  // namespace zk
