/*
 * Runs the basic setup screen of a product. Radio() is true when target_.link is set: settings
 * then go to the product over that link. Without it the product list alone is written. Open fills
 * target_ and requests the page. PageLoad reads the settings unless Returned finds a keyboard,
 * slider or picture list coming back. Each poll redraws what differs from the shown_ copies, then
 * advances two step machines: save_ for Save and a local picture choice, and picture_ for a typed
 * name or a picture from the product's own list. Both end in the product list and SaveFinished.
 * Back is hidden while either runs.
 */
#include "ui/pages/devices/page_product_basic_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/soft_timers.h"
#include "devices/device_records.h"
#include "products/product_list.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/devices/device_page.h"
#include "ui/pages/general/page_select_text.h"
#include "ui/pages/products/product_picture.h"

namespace zk {

namespace {
// Indices into b_. kFrame and kDrawnOnly are drawn but no touch is tested on them.
enum : std::size_t {
  kFrame = 0,
  kLink = 1,
  kBattery = 2,
  kHelp = 3,
  kBack = 4,
  kEditName = 5,
  kEditPassword = 6,
  kVolume = 7,
  kSave = 8,
  kDrawnOnly = 9,
  kBusy = 10,
};
// Indices into f_, the text fields of the layout.
enum : std::size_t {
  kTitle = 0,
  kNameText = 1,
  kPasswordText = 2,
  kPictureCaption = 3,
  kVolumeText = 4,
};
// Indices into r_: the volume bar and the save progress bar, 0 to 5.
enum : std::size_t { kVolumeBar = 0, kProgressBar = 1 };

constexpr std::uint16_t kWhite = 0xFFFF;
// Kind 7 has no password row. Its password button is neither drawn nor served.
constexpr std::uint8_t kDccLocomotive = 7;
// The master volume: configuration item 10 of every kind this page serves.
constexpr std::uint8_t kMasterVolumeItem = 10;
// 480,000 ms is eight minutes for a store in the product, in either step machine.
constexpr std::uint32_t kSaveTimeoutMs = 480'000;
// 4,000 ms for each answer of the picture steps. It restarts with each file name asked.
constexpr std::uint32_t kPictureTimeoutMs = 4000;
// What the product reports while it stores: 1 and 2 early, 3 and 4 late, 0 done.
constexpr std::uint8_t kStoredEarly = 2, kStoredLate = 4;
// A typed product name is kept shorter than the field, as the list shows it.
constexpr std::size_t kTypedNameChars = 24;
// 12 characters plus the terminator fill the 13-char password arrays.
constexpr std::size_t kPasswordChars = 12;
// At most six of the product's picture files are offered, the size of pictureFiles_.
constexpr std::size_t kPictureChoices = 6;

// The picture, reduced, and the area that chooses another one.
constexpr int kPictureX = 160, kPictureY = 40;
// The tests below are strict, so x from 161 to 319 and y from 41 to 99 choose a picture.
constexpr int kPictureAreaLeft = 160, kPictureAreaRight = 320;
constexpr int kPictureAreaTop = 40, kPictureAreaBottom = 100;

constexpr const char* kTouchToSelect = "Touch To Select";
constexpr const char* kPleaseWait = "Please Wait...";
constexpr const char* kLoadFailed = "Load Failed";

// The tickets tell this page's keyboards and slider apart in Returned.
constexpr DialogTicket kNameEntry{kPageProductBasicSetup, 0};
constexpr DialogTicket kPasswordEntry{kPageProductBasicSetup, 1};
constexpr DialogTicket kVolumeSlider{kPageProductBasicSetup, 2};

// 0 means the store is done, so it passes every stage. For example, Reached(3, 2) and Reached(0,
// 4) are true, and Reached(2, 2) is false.
bool Reached(std::uint8_t status, std::uint8_t stage) {
  return status == 0 || status > stage;
}
}  // namespace

// A save or picture choice that "Control taken away!" cut short left this
// page without its end; a new target starts afresh.
void PageProductBasicSetup::Open(const BasicSetupTarget& target) {
  // Everything a cut-short run could leave behind is reset here.
  target_ = target;
  subPage_ = false;
  saveTimerArmed_ = false;
  passwordChanged_ = false;
  leavingByBack_ = false;
  save_ = Save::Idle;
  picture_ = Picture::Idle;
  progress_ = 0;
  // Clearing the write acknowledgement keeps an old one from moving Picture::Written on.
  if (Radio()) target_.link->SettingsWritten() = 0;
  c_.Pages.RequestedPage = kId;
}

void PageProductBasicSetup::OpenDccLocomotive(const ProductRecord& record, PageId returnPage) {
  // The target's texts are set to these member copies, so edits land here and reach the product
  // list through WriteRecord.
  recordName_ = record.Name;
  recordPicture_ = record.PictureName;
  recordPassword_ = record.Password;
  BasicSetupTarget target;
  target.kind = kDccLocomotive;
  target.flags = kSetupPictureChoice;
  target.address = record.Address;
  target.name = recordName_;
  target.picture = recordPicture_;
  target.password = recordPassword_;
  target.responding = &c_.Devices.DccStation.State.Responding;
  target.returnPage = returnPage;
  Open(target);
}

void PageProductBasicSetup::PageLoad() {
  UseLayout("KE PageProductBasicSetup");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  // Slider values for the product volume come back through ApplySliderValue.
  c_.Dialogs.SetSliderTarget(kSliderProductVolume, *this);
  shownProgress_ = -1;
  shownResponding_ = -1;
  shownVolume_ = -1;
  textsShown_ = false;
  // A page coming back from a keyboard or picture list keeps what it has. Without a link there is
  // nothing to read.
  if (Returned() || !Radio()) return;
  // The same items NameTyped, PictureChosen and PasswordTyped write: 0, 1 and 2.
  for (std::uint8_t item : {0, 1, 2}) target_.link->ReadSetting(item);
  if ((target_.flags & kSetupVolumeOffered) != 0) target_.link->ReadSetting(kMasterVolumeItem);
}

// Back from a keyboard or the list of pictures: what was chosen goes on.
// Any other way in reads the settings afresh, back from the slider too, so
// that the volume shown is the one the product kept.
bool PageProductBasicSetup::Returned() {
  // Only a sub page opened by this page counts as a return.
  if (!subPage_) return false;
  subPage_ = false;
  const DialogResult name = c_.Dialogs.Take(kNameEntry);
  const DialogResult password = c_.Dialogs.Take(kPasswordEntry);
  // The slider's result is fetched only to know where the page came back from.
  const bool fromSlider = c_.Dialogs.Take(kVolumeSlider).outcome != DialogOutcome::None;
  if (name.Accepted()) NameTyped(name.text);
  if (password.Accepted()) PasswordTyped(password.text);
  if (picture_ == Picture::Choosing) PictureChosen();
  // Set by LocalPictureChoice. A cancelled choice returns to Idle with nothing held. A chosen file
  // is held, written to the list and finished by SaveStep's ListWrite.
  if (save_ == Save::PictureChosen) {
    save_ = Save::Idle;
    if (selectText_.SelectTextResult == kSelectTextChosen) {
      Hold();
      CopyText(target_.picture, selectText_.SelectTextGetChoice());
      WriteRecord();
      save_ = Save::ListWrite;
    }
  }
  // False only after the slider, so PageLoad then reads the settings and the volume shown is the
  // product's own.
  return !fromSlider;
}

// A new name is saved into the product at once: written, then stored
// through the picture steps, which also put it in the product list.
void PageProductBasicSetup::NameTyped(const char* text) {
  // At most 25 elements (24 characters and a terminator), fewer if the name field is shorter.
  CopyText(target_.name.first(std::min(target_.name.size(), kTypedNameChars + 1)), text);
  Hold();
  // Without a link only the list is written. Picture::ListWrite then ends the run in SaveFinished.
  if (!Radio()) {
    WriteRecord();
    picture_ = Picture::ListWrite;
    return;
  }
  // The acknowledgement is cleared before writing, so Picture::Written waits for this write's.
  target_.link->SettingsWritten() = 0;
  target_.link->WriteSetting(0);
  SoftTimer& timer = c_.Timers[kPageTimer];
  timer.SetPeriod(kPictureTimeoutMs);
  timer.Restart();
  picture_ = Picture::Written;
}

void PageProductBasicSetup::PasswordTyped(const char* text) {
  // An unchanged password sends nothing and leaves passwordChanged_ as it was.
  if (std::strncmp(target_.password.data(), text, target_.password.size()) == 0) return;
  passwordChanged_ = true;
  CopyText(target_.password.first(std::min(target_.password.size(), kPasswordChars + 1)), text);
  // Over the link it is written at once. The list gets it when a save or WriteRecord sees
  // passwordChanged_.
  if (Radio()) target_.link->WriteSetting(2);
}

// ---- Drawing --------------------------------------------------------------

void PageProductBasicSetup::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Basic Setup");
  for (std::size_t i : {kBattery, kHelp, kEditName, kSave, kDrawnOnly}) ui.DrawWidget(b_[i]);
  // A redraw in the middle of a run does not offer Back again.
  if (c_.OperationBusy != 0) {
    HideBack();
  } else {
    DrawBack();
  }
  if (target_.kind != kDccLocomotive) ui.DrawWidget(b_[kEditPassword]);
  if ((target_.flags & kSetupVolumeOffered) != 0) {
    ui.DrawWidget(b_[kVolume]);
  } else {
    ui.FillWidget(b_[kVolume], kWhite);
  }
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  DrawPicture();
  // Any picture step other than Idle or Choosing shows "Please Wait..." in the caption.
  const bool waiting = picture_ != Picture::Idle && picture_ != Picture::Choosing;
  if ((target_.flags & kSetupPictureChoice) != 0) {
    ui.DrawLabel(f_[kPictureCaption], waiting ? kPleaseWait : kTouchToSelect);
  }
}

// A picture the controller does not hold shows as not recognised, as on
// the product's own page.
void PageProductBasicSetup::DrawPicture() {
  std::array<char, 32> name{};
  // An empty span gives an empty name rather than reading through a null pointer.
  CopyText(name, target_.picture.empty() ? "" : target_.picture.data());
  ProductRecord record;
  // A product that has not named its picture yet shows the one the list holds for its address.
  if (name[0] == '\0' && c_.Products.ProductListFind(target_.address, record)) {
    name = record.PictureName;
  }
  // A negative file number means no such file, so nothing is drawn.
  if (const int picture = ProductPictureFile(c_.Fs, name); picture >= 0) {
    c_.Draw.DrawImageReduced(picture, kPictureX, kPictureY);
  }
}

void PageProductBasicSetup::DrawBack() {
  c_.Ui.DrawWidget(b_[kBack]);
}

void PageProductBasicSetup::HideBack() {
  c_.Ui.FillWidget(b_[kBack], kWhite);
}

void PageProductBasicSetup::DrawVolume() {
  const std::uint8_t volume = target_.link->SettingsVolume();
  shownVolume_ = volume;
  c_.Ui.DrawBar(r_[kVolumeBar], volume);
  std::array<char, 8> text{};
  // For example, 75 draws as "75 %". Even 255 needs only 6 of the 8 chars.
  std::snprintf(text.data(), text.size(), "%u %%", static_cast<unsigned>(volume));
  c_.Ui.DrawLabel(f_[kVolumeText], text.data());
}

void PageProductBasicSetup::PagePoll() {
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  // Without a pointer to the responding state no link indicator is drawn.
  if (target_.responding != nullptr) {
    DrawLinkIndicator(ui, b_[kLink], *target_.responding, shownResponding_);
  }
  ui.DrawBusyIndicator(b_[kBusy]);
  if (Radio() && (target_.flags & kSetupVolumeOffered) != 0 &&
      target_.link->SettingsVolume() != shownVolume_) {
    DrawVolume();
  }
  const bool all = !textsShown_;
  textsShown_ = true;
  // An empty span is never read or drawn.
  if (!target_.name.empty() &&
      (all || std::strncmp(shownName_.data(), target_.name.data(), shownName_.size()) != 0)) {
    CopyText(shownName_, target_.name.data());
    DrawFittedLabel(f_[kNameText], shownName_.data());
  }
  // A DCC locomotive has no password row: its field stays blank.
  if (target_.kind != kDccLocomotive && !target_.password.empty() &&
      (all ||
       std::strncmp(shownPassword_.data(), target_.password.data(), shownPassword_.size()) != 0)) {
    CopyText(shownPassword_, target_.password.data());
    std::array<char, 13> mask{};
    // strnlen stops at 12, so mask keeps its last '\0'.
    std::memset(mask.data(), '*', strnlen(shownPassword_.data(), kPasswordChars));
    ui.DrawLabel(f_[kPasswordText], mask.data());
  }
  // SaveTimeout runs between the two step machines, so its one long timer covers a store started
  // by either.
  SaveStep();
  SaveTimeout();
  PictureStep();
  if (progress_ != shownProgress_) {
    shownProgress_ = progress_;
    ui.DrawBar(r_[kProgressBar], static_cast<std::uint32_t>(progress_));
  }
}

// ---- Busy -----------------------------------------------------------------

// A product under radio control holds the flag through its control part, so
// that "Control taken away!" in the middle lets it go again.
void PageProductBasicSetup::Hold() {
  HideBack();
  if (Radio()) {
    target_.link->HoldBusy(c_.OperationBusy);
  } else {
    c_.OperationBusy = 1;
  }
}

void PageProductBasicSetup::Release() {
  if (Radio()) {
    target_.link->EndSave();
  } else {
    c_.OperationBusy = 0;
  }
  c_.Ui.DrawBusyIndicator(b_[kBusy]);
  DrawBack();
}

// ---- Save -----------------------------------------------------------------

void PageProductBasicSetup::StartSave() {
  // A new save starts the bar from empty.
  progress_ = 0;
  // Without a link only the list is written. ListWrite then finishes the run.
  if (!Radio()) {
    Hold();
    WriteRecord();
    save_ = Save::ListWrite;
    return;
  }
  HideBack();
  // Over the link the link's StartSave takes OperationBusy in place of Hold.
  target_.link->StartSave(c_.OperationBusy);
  saveTimerArmed_ = true;
  SoftTimer& timer = c_.Timers[kPageLongTimer];
  timer.SetPeriod(kSaveTimeoutMs);
  timer.Restart();
  save_ = Save::Started;
}

void PageProductBasicSetup::SaveStep() {
  // Without a link the status reads as 0, as if the store were done.
  const std::uint8_t status = Radio() ? target_.link->SettingsStoreStatus() : 0;
  switch (save_) {
    case Save::Idle:
    // PictureChosen waits for Returned, not for the poll.
    case Save::PictureChosen:
      return;
    // Same stages as the power supply. Statuses 1 and 2 hold Started, 3 and 4 hold Storing, and 0
    // carries Finishing to ListWrite, one stage per poll.
    case Save::Started:
      progress_ = 1;
      if (Reached(status, kStoredEarly)) save_ = Save::Storing;
      return;
    case Save::Storing:
      progress_ = 2;
      if (Reached(status, kStoredLate)) save_ = Save::Finishing;
      return;
    case Save::Finishing:
      progress_ = 3;
      if (status != 0) return;
      saveTimerArmed_ = false;
      target_.link->StopSaveStatus();
      listWriteAsked_ = false;
      // The list keeps the password the controller takes control with.
      if (passwordChanged_) {
        passwordChanged_ = false;
        c_.Products.ProductListSetPendingPassword(target_.address, target_.password.data());
        // If no update was started, ListWrite ends on the next poll without waiting.
        listWriteAsked_ = c_.Products.ProductListStartUpdate();
      }
      save_ = Save::ListWrite;
      return;
    case Save::ListWrite:
      progress_ = 4;
      if (listWriteAsked_ && c_.Products.ProductListBusy()) return;
      // 5 fills the bar when the run ends.
      progress_ = 5;
      save_ = Save::Idle;
      SaveFinished();
      return;
  }
}

void PageProductBasicSetup::SaveTimeout() {
  // Expiry stops both step machines, releases the product and reports the failure.
  if (!saveTimerArmed_ || !c_.Timers[kPageLongTimer].Expired()) return;
  saveTimerArmed_ = false;
  save_ = Save::Idle;
  picture_ = Picture::Idle;
  Release();
  c_.Dialogs.Message("Save failed - Timeout!", kId);
}

// The product list takes the name and picture (and a new password). A
// product that has not named its picture yet keeps the one listed.
void PageProductBasicSetup::WriteRecord() {
  ProductList& list = c_.Products;
  list.ProductListSetPendingName(target_.address, target_.name.data());
  // An empty or unset picture is not sent, so the listed one stays.
  if (!target_.picture.empty() && target_.picture[0] != '\0') {
    list.ProductListSetPendingPicture(target_.address, target_.picture.data());
  }
  if (passwordChanged_) {
    passwordChanged_ = false;
    list.ProductListSetPendingPassword(target_.address, target_.password.data());
  }
  // listWriteAsked_ tells either ListWrite step whether to wait for the list.
  listWriteAsked_ = list.ProductListStartUpdate();
}

void PageProductBasicSetup::SaveFinished() {
  Release();
  DrawPicture();
  // Forces the name and password to be redrawn on the next poll.
  textsShown_ = false;
}

// ---- Picture --------------------------------------------------------------

void PageProductBasicSetup::StartPictureChoice() {
  // Held until the choice ends. PictureChosen, PictureFailed or the no-files message releases it.
  Hold();
  target_.link->RequestPictureList();
  SoftTimer& timer = c_.Timers[kPageTimer];
  timer.SetPeriod(kPictureTimeoutMs);
  timer.Restart();
  c_.Ui.DrawLabel(f_[kPictureCaption], kPleaseWait);
  picture_ = Picture::ListAsked;
}

// A DCC locomotive's picture is one of the controller's own picture files.
void PageProductBasicSetup::LocalPictureChoice() {
  // Collects up to 64 file numbers whose header field 2 reads "Picture".
  std::size_t count = 0;
  const int files = c_.Fs.FsFileCount();
  for (int i = 0; i < files && count < localPictures_.size(); ++i) {
    std::array<char, 32> type{};
    if (c_.Fs.FsGetHeaderField(i, 2, type) > 0 && std::strcmp(type.data(), "Picture") == 0) {
      localPictures_[count++] = i;
    }
  }
  // With no picture files nothing is held and only the message shows.
  if (count == 0) return c_.Dialogs.Message("No files to select!", kId);
  selectText_.SetTitle("Select Picture");
  selectText_.UseFiles(localPictures_.data(), count);
  selectText_.SetReturnPage(kId);
  subPage_ = true;
  // Returned reads the choice when the select page comes back.
  save_ = Save::PictureChosen;
  c_.Pages.RequestedPage = kPageSelectText;
}

void PageProductBasicSetup::PictureStep() {
  // Choosing waits for Returned to call PictureChosen.
  if (picture_ == Picture::Idle || picture_ == Picture::Choosing) return;
  ProductSettingsLink* link = target_.link;
  const std::uint8_t status = Radio() ? link->SettingsStoreStatus() : 0;
  switch (picture_) {
    case Picture::ListAsked: {
      // An empty list means no answer yet. The timer keeps counting.
      const std::span<const std::uint8_t> list = link->TakePictureList();
      if (list.empty()) break;
      // The first byte counts the files. 0 or 1 is treated as nothing to choose.
      if (list[0] <= 1) {
        picture_ = Picture::Idle;
        Release();
        return c_.Dialogs.Message("No files to select!", kId);
      }
      // The smallest of the count, six and the bytes after the count. For example, {9, a, b, c}
      // gives 3.
      pictureCount_ = std::min<std::size_t>({list[0], kPictureChoices, list.size() - 1});
      std::copy_n(list.begin() + 1, pictureCount_, pictureFiles_.begin());
      pictureNext_ = 0;
      picture_ = Picture::NextName;
      break;
    }
    case Picture::NextName:
      // Names are asked one at a time. Each request restarts the 4 s timer.
      if (pictureNext_ < pictureCount_) {
        link->RequestFileName(pictureFiles_[pictureNext_]);
        c_.Timers[kPageTimer].Restart();
        picture_ = Picture::NameAsked;
        break;
      }
      selectText_.UseRows();
      selectText_.SetTitle("Select Picture");
      selectText_.SetReturnPage(kId);
      // Reset so a result left from an earlier choice is not read.
      selectText_.SelectTextResult = kSelectTextNone;
      subPage_ = true;
      picture_ = Picture::Choosing;
      c_.Pages.RequestedPage = kPageSelectText;
      return;
    case Picture::NameAsked:
      // Null means the name has not come yet.
      if (const char* name = link->TakeFileName(); name != nullptr) {
        // The row number is the file's position in pictureFiles_.
        selectText_.SelectTextAddRow(static_cast<int>(pictureNext_++), name);
        picture_ = Picture::NextName;
      }
      break;
    case Picture::Written:
      // Waits for the product to acknowledge the write, then starts its store and both timers.
      if (link->SettingsWritten() == 0) break;
      link->SettingsWritten() = 0;
      link->StartSave(c_.OperationBusy);
      saveTimerArmed_ = true;
      c_.Timers[kPageLongTimer].SetPeriod(kSaveTimeoutMs);
      c_.Timers[kPageLongTimer].Restart();
      c_.Timers[kPageTimer].Restart();
      progress_ = 1;
      picture_ = Picture::Storing1;
      break;
    case Picture::Storing1:
      if (Reached(status, kStoredEarly)) progress_ = 2, picture_ = Picture::Storing2;
      break;
    case Picture::Storing2:
      if (Reached(status, kStoredLate)) progress_ = 3, picture_ = Picture::Storing3;
      break;
    case Picture::Storing3:
      // The store is done only at 0. Then the name, picture and any new password go to the list.
      if (status != 0) break;
      saveTimerArmed_ = false;
      link->StopSaveStatus();
      WriteRecord();
      progress_ = 4;
      picture_ = Picture::ListWrite;
      break;
    case Picture::ListWrite:
      // The return skips the timer check while the list works.
      if (listWriteAsked_ && c_.Products.ProductListBusy()) return;
      progress_ = 5;
      picture_ = Picture::Idle;
      SaveFinished();
      if ((target_.flags & kSetupPictureChoice) != 0) {
        c_.Ui.DrawLabel(f_[kPictureCaption], kTouchToSelect);
      }
      return;
    case Picture::Idle:
    case Picture::Choosing:
      return;
  }
  // The short timer is checked after every step that breaks out of the switch, the store steps
  // included.
  if (picture_ != Picture::Idle && c_.Timers[kPageTimer].Expired()) PictureFailed();
}

void PageProductBasicSetup::PictureFailed() {
  picture_ = Picture::Idle;
  saveTimerArmed_ = false;
  c_.Ui.DrawLabel(f_[kPictureCaption], kLoadFailed);
  // Release ends the held run and shows Back again.
  Release();
}

// Back from the list of pictures: a picture the controller also holds is
// written into the product and stored there.
void PageProductBasicSetup::PictureChosen() {
  picture_ = Picture::Idle;
  // A cancelled choice only releases the hold taken in StartPictureChoice.
  if (selectText_.SelectTextResult != kSelectTextChosen) {
    Release();
    return;
  }
  const char* name = selectText_.SelectTextGetChoice();
  // A picture the controller does not hold is refused.
  if (c_.Fs.FsFindFile(name) < 0) {
    Release();
    return c_.Dialogs.Message("File not local!", kId);
  }
  CopyText(target_.picture, name);
  // The acknowledgement is cleared so Picture::Written waits for this write of item 1.
  target_.link->SettingsWritten() = 0;
  target_.link->WriteSetting(1);
  c_.Timers[kPageTimer].Restart();
  picture_ = Picture::Written;
}

// ---- Touch ----------------------------------------------------------------

void PageProductBasicSetup::PageTouch() {
  // Only presses count, and none while OperationBusy is nonzero.
  if (!IsPress() || c_.OperationBusy != 0) return;
  const int x = c_.Touch.TouchX, y = c_.Touch.TouchY;
  if (Pressed(b_[kBack])) {
    // PageLeave then only returns to the opening page, ending nothing.
    leavingByBack_ = true;
    return PageLeave();
  }
  if (Pressed(b_[kSave])) return StartSave();
  if (Pressed(b_[kEditName])) {
    // subPage_ makes the next PageLoad call Returned, which takes the text.
    subPage_ = true;
    return c_.Dialogs.EditText(kNameEntry, "Product Name", 2, 31);
  }
  if (Pressed(b_[kEditPassword]) && target_.kind != kDccLocomotive) {
    subPage_ = true;
    return c_.Dialogs.EditText(kPasswordEntry, "Password", 0, kPasswordChars);
  }
  // The picture area is tested by position, not by a button.
  if ((target_.flags & kSetupPictureChoice) != 0 && x > kPictureAreaLeft && x < kPictureAreaRight &&
      y > kPictureAreaTop && y < kPictureAreaBottom) {
    return Radio() ? StartPictureChoice() : LocalPictureChoice();
  }
  if (Pressed(b_[kVolume]) && Radio() && (target_.flags & kSetupVolumeOffered) != 0) {
    SliderRequest request;
    CopyText(request.title, "Master Sound Volume");
    CopyText(request.unit, "%");
    // The slider starts at the product's volume and is held to the target's range.
    request.value = target_.link->SettingsVolume();
    request.minimum = target_.volumeMinimum;
    request.maximum = target_.volumeMaximum;
    request.extraImages = {12, 11};
    request.SliderKind = kSliderProductVolume;
    request.returnPage = kId;
    subPage_ = true;
    return c_.Dialogs.Slide(kVolumeSlider, request);
  }
  // Help is asked for under "PageAccessorySetup".
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageAccessorySetup", kId);
}

void PageProductBasicSetup::ApplySliderValue(std::uint8_t kind, std::int32_t value) {
  // For example, with a range of 0 to 100, a value of 130 is sent as 100.
  if (kind != kSliderProductVolume || !Radio()) return;
  target_.link->WriteVolume(static_cast<std::uint8_t>(
      std::clamp<std::int32_t>(value, target_.volumeMinimum, target_.volumeMaximum)));
}

// Back returns to the page that opened this one; any other way out (home)
// ends the product's status request and the store status asking, or lets
// a DCC locomotive go as leaving its control page does.
void PageProductBasicSetup::PageLeave() {
  if (leavingByBack_) {
    leavingByBack_ = false;
    c_.Pages.RequestedPage = target_.returnPage;
    return;
  }
  // Over the link LeaveSettings ends its requests. Otherwise the locomotive pages are left.
  if (Radio()) return target_.link->LeaveSettings();
  c_.Control.LeaveLocomotivePages();
}

}  // namespace zk
