/*
 * Copies a local file of a chosen type to a chosen product over the radio and shows the progress
 * on a bar. The product comes from the product selection page and the file from the text selection
 * page; TakeChoices reads both results on load, and the page is ready once it has both. Copy
 * starts a state machine that PagePoll advances through taking control, deleting any old remote
 * copy, sending, reading back and releasing, mostly waiting on the transfer engine's step-done
 * flag. Any failure or refusal goes to Fail, which returns to ready or idle and shows the reason.
 */
#include "ui/pages/radio/page_copy_file.h"

#include <algorithm>
#include <cstring>

#include "products/product_list.h"
#include "products/product_selection.h"
#include "radio/transfer_engine.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/general/page_select_text.h"
#include "ui/pages/products/product_picture.h"

namespace zk {

namespace {

// Buttons 5 to 8 are the four file types in kTypes order; 8, for projects, is drawn and accepted
// only for products with the accessory program capability.
enum : std::size_t {
  kBattery = 1,
  kBack = 2,
  kHelp = 3,
  kProduct = 4,
  kFirstType = 5,
  kProjectType = 8,
  kCopy = 9,
};
enum : std::size_t {
  kTitle = 0,
  kFromCaption = 1,
  kToCaption = 2,
  kProductName = 3,
  kWarning1 = 4,
  kWarning2 = 5,
  kFileName = 6,
  kProgressCaption = 7,
};

struct FileType {
  const char* header;  // the header's type field
  const char* title;   // the list's title
};
// In the order of the type buttons.
constexpr std::array<FileType, 4> kTypes = {{
    {"Picture", "Select Picture"},
    {"Sound", "Select Sound"},
    {"Light Effect", "Select Light Effect"},
    {"Acc. Project", "Select Project"},
}};

constexpr const char* kOwnPicture = "DA-1";
constexpr int kPictureY = 40;
constexpr int kFromX = 0;
constexpr int kToX = 160;
// A copy needs a battery level above 20.
constexpr std::uint8_t kLowestBattery = 20;
// The bar's thirds: the old file's deletion, the write, the read-back.
constexpr std::uint32_t kThird = 67;

// Why a product refuses to have its files changed, by its model.
const char* BusyText(const ProductRecord& r) {
  // Only the model's prefix is compared; other models get the plain text.
  if (std::strncmp(r.Model.data(), "VD-", 3) == 0) return "Speed != 0, no Sound";
  if (std::strncmp(r.Model.data(), "EBX-", 4) == 0) return "Output must be off.";
  return "Busy";
}

// Maps a transfer's 0..100 percent onto one third of the bar; 50 gives 50 * 67 / 100 = 33, which
// callers add to the third's start.
std::uint32_t Share(int transferProgress) {
  return static_cast<std::uint32_t>(std::clamp(transferProgress, 0, 100)) * kThird / 100;
}

}  // namespace

void PageCopyFile::PageLoad() {
  UseLayout("KE PageCopyFile");
  LoadButtons(b_);
  LoadFields(f_);
  c_.Ui.LoadFieldWidget2(bar_, 0);
  // Loading the page again after a selection page returns is what picks up that page's result.
  TakeChoices();
}

// What the selection pages left for this page when it asked them.
void PageCopyFile::TakeChoices() {
  ProductSelection& s = c_.Selection;
  // A chosen address counts only when this page asked for it; it is cleared so it is read once,
  // and the bar restarts.
  if (s.ReturnPage == kId && s.ChosenAddress != 0) {
    productAddress_ = s.ChosenAddress;
    s.ChosenAddress = 0;
    progress_ = 0;
  }
  // A listedType_ of 0 or more means this page opened the file list; the name changes only on a
  // chosen result, but the marker is cleared either way.
  if (listedType_ >= 0) {
    if (selectText_.SelectTextResult == kSelectTextChosen) {
      fileName_ = {};
      const int file = selectText_.ChosenFile();
      // Header field 0 becomes the name later used to find the file again.
      if (file >= 0) c_.Fs.FsGetHeaderField(file, 0, fileName_);
      progress_ = 0;
    }
    listedType_ = -1;
  }
  // Only an idle page becomes ready; any other state is kept.
  if (state_ == kIdle && productAddress_ != 0 && fileName_[0] != '\0') state_ = kReady;
}

void PageCopyFile::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[0]);
  c_.Ui.DrawLabel(f_[kTitle], "Copy File");
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  for (std::size_t i : {kBack, kHelp, kCopy}) c_.Ui.DrawWidget(b_[i]);
  for (std::size_t i = kFirstType; i < kProjectType; ++i) c_.Ui.DrawWidget(b_[i]);
  if (TakesProjects()) c_.Ui.DrawWidget(b_[kProjectType]);
  c_.Ui.DrawLabel(f_[kFromCaption], "From");
  c_.Ui.DrawLabel(f_[kToCaption], "To");
  const int own = c_.Fs.FsFindFile(kOwnPicture);
  if (own >= 0) c_.Draw.DrawImageReduced(own, kFromX, kPictureY);
  DrawProduct();
  c_.Ui.DrawLabel(f_[kWarning1], "Distance to Product must be");
  c_.Ui.DrawLabel(f_[kWarning2], "two feet or less.");
  DrawFileName();
  c_.Ui.DrawLabel(f_[kProgressCaption], "Progress");
  // shownProgress_ records what the bar shows, so PagePoll redraws it only on change.
  shownProgress_ = progress_;
  c_.Ui.DrawBar(bar_, progress_);
}

void PageCopyFile::DrawProduct() {
  ProductRecord r;
  if (!c_.Products.ProductListFind(productAddress_, r)) return;
  const int picture = ProductPictureFile(c_.Fs, r.PictureName);
  if (picture >= 0) c_.Draw.DrawImageReduced(picture, kToX, kPictureY);
  DrawFittedLabel(f_[kProductName], r.Name.data());
}

void PageCopyFile::DrawFileName() {
  DrawFittedLabel(f_[kFileName], fileName_.data());
}

bool PageCopyFile::TakesProjects() const {
  ProductRecord r;
  return c_.Products.ProductListFind(productAddress_, r) &&
         (r.Capabilities & CAPABILITY_ACCESSORY_PROGRAM) != 0;
}

void PageCopyFile::PageTouch() {
  // Every touch is ignored from taking control until the copy ends.
  if (!IsPress() || state_ >= kTakingControl) return;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageSoftwareUpdate1;
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageCopyFile", kId);
  } else if (Pressed(b_[kProduct])) {
    c_.Selection.ChooseProduct(kSelectLocomotiveOrModule, kId);
    c_.Pages.RequestedPage = kPageSelectProduct;
  } else if (Pressed(b_[kCopy])) {
    if (state_ == kReady) StartCopy();
  } else {
    for (std::size_t i = kFirstType; i <= kProjectType; ++i) {
      // i - kFirstType is the type's position in kTypes.
      if (Pressed(b_[i]) && (i != kProjectType || TakesProjects())) ListFiles(i - kFirstType);
    }
  }
}

void PageCopyFile::ListFiles(std::size_t type) {
  std::array<int, PageSelectText::kMaxFiles> files{};
  std::size_t n = 0;
  // Header field 2 holds the type; at most kMaxFiles matches are listed, in file order.
  for (int i = 0; i < c_.Fs.FsFileCount() && n < files.size(); ++i) {
    std::array<char, 32> header{};
    if (c_.Fs.FsGetHeaderField(i, 2, header) > 0 &&
        std::strcmp(header.data(), kTypes[type].header) == 0) {
      files[n++] = i;
    }
  }
  if (n == 0) {
    c_.Dialogs.Message("No files to select!", kId);
    return;
  }
  selectText_.SetTitle(kTypes[type].title);
  selectText_.SetReturnPage(kId);
  selectText_.UseFiles(files.data(), n);
  listedType_ = static_cast<int>(type);
  c_.Pages.RequestedPage = kPageSelectText;
}

void PageCopyFile::StartCopy() {
  ProductRecord r;
  if (!c_.Products.ProductListFind(productAddress_, r)) return;
  if (c_.Ui.BatteryLevel <= kLowestBattery) return Fail("Batt. too low");
  if (c_.Fs.FsFindFile(fileName_.data()) < 0) return Fail("Local File Not Found");
  TransferEngine& t = c_.Transfers;
  // A zero from entering file mode is reported as busy.
  if (t.TransferEnterFileMode() == 0) return Fail("Busy");
  // Step-done and failure flags left over are cleared, so Step acts only on this transfer's
  // results.
  t.TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_STEP_DONE | TRANSFER_FAILED));
  t.TransferStartTakeControlForUpdate(r.Address, r.Password.data(), fileName_.data());
  SetProgress(0);
  state_ = kTakingControl;
}

void PageCopyFile::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  if (state_ >= kTakingControl) Step();
  if (progress_ != shownProgress_) DrawProgress();
}

void PageCopyFile::DrawProgress() {
  shownProgress_ = progress_;
  c_.Ui.DrawBar(bar_, progress_);
}

bool PageCopyFile::StepDone() {
  TransferEngine& t = c_.Transfers;
  if ((t.TransferFlags & TRANSFER_STEP_DONE) == 0) return false;
  t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_STEP_DONE);
  return true;
}

void PageCopyFile::Step() {
  TransferEngine& t = c_.Transfers;
  // A failure flag in any state ends the copy with the engine's status text.
  if ((t.TransferFlags & TRANSFER_FAILED) != 0) {
    t.TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_FAILED | TRANSFER_STEP_DONE));
    return Fail(t.TransferStatusText.data());
  }
  const std::uint32_t product = productAddress_;
  switch (state_) {
    case kTakingControl:
      // The product refused control; the reason shown depends on its model.
      if ((t.TransferFlags & TRANSFER_PRODUCT_BUSY) != 0) {
        t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_PRODUCT_BUSY);
        ProductRecord r;
        c_.Products.ProductListFind(product, r);
        return Fail(BusyText(r));
      }
      if (!StepDone()) return;
      t.TransferEnterFileMode();
      // A negative RemoteFileId means no remote copy exists, so sending starts straight away at
      // the first third.
      if (t.RemoteFileId < 0) {
        SetProgress(kThird);
        t.TransferStartSendFile(product, c_.Fs.FsFindFile(fileName_.data()));
        state_ = kSending;
      } else {
        // The old copy goes first; the list is not read after it.
        t.TransferFlags |= TRANSFER_NO_LIST_AFTER_DELETE;
        t.TransferStartDeleteFile();
        state_ = kDeletingOld;
      }
      break;
    case kDeletingOld:
      SetProgress(Share(t.TransferProgress));
      if (!StepDone()) return;
      SetProgress(kThird);
      t.TransferEnterFileMode();
      t.TransferStartSendFile(product, c_.Fs.FsFindFile(fileName_.data()));
      state_ = kSending;
      break;
    case kSending:
      SetProgress(kThird + Share(t.TransferProgress));
      // Set once the data is written, as the read-back starts.
      if (!StepDone()) return;
      SetProgress(2 * kThird);
      state_ = kReadingBack;
      break;
    case kReadingBack:
      // The read-back is waited on through TransferRunning; clearing step-done afterwards means
      // only the release's own completion ends the next state.
      if (t.TransferRunning()) {
        SetProgress(2 * kThird + Share(t.TransferProgress));
        return;
      }
      t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_STEP_DONE);
      t.TransferEnterFileMode();
      t.TransferStartReleaseControlForUpdate();
      state_ = kReleasing;
      break;
    case kReleasing:
      if (!StepDone()) return;
      // A finished copy fills the bar and leaves the page ready, so the same copy can be sent
      // again.
      SetProgress(kProgressMaximum);
      state_ = kReady;
      break;
    default:
      break;
  }
}

// Back to where a new copy can start, and the reason shown.
void PageCopyFile::Fail(const char* text) {
  // Ready when both a product and a file name are known, otherwise idle.
  state_ = productAddress_ != 0 && fileName_[0] != '\0' ? kReady : kIdle;
  c_.Dialogs.Message(text, kId);
}

void PageCopyFile::SetProgress(std::uint32_t value) {
  progress_ = std::min(value, kProgressMaximum);
}

}  // namespace zk
