/*
 * Lets the user pick a product or the controller itself, list its files of one type, choose one
 * and delete it, with PagePoll driving a small state machine held in state_. StartList fills
 * files_ from the controller's own file headers or from a product's list reply. ShowFrom then
 * fills the four visible names, at once for own files and for a product one request at a time
 * through AskNextName, ListStep and NameArrived. StartDelete either deletes an own file directly
 * or, for a product, runs take control, delete and release through the transfer engine, each step
 * ended by its done flag in DeleteStep. A finished deletion lists the type again, and Fail returns
 * state_ to kReady or kIdle and shows its text.
 */
#include "ui/pages/radio/page_delete_file.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/controller_configuration.h"
#include "core/controller_identity.h"
#include "devices/device_records.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "radio/transfer_engine.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/products/product_picture.h"

namespace zk {

namespace {

// Indices into b_. b_[0] is the frame and is drawn on its own in PageDraw; the loop there draws
// kBack through kDelete.
enum : std::size_t {
  kBattery = 1,
  kBack = 2,
  kHelp = 3,
  kProduct = 4,
  kSound = 5,
  kPicture = 6,
  kLight = 7,
  kMore = 8,
  kDelete = 9,
};
// Indices into f_. The four list entries are f_[2] to f_[5]; f_[6] is never drawn and only lends
// its colours to the chosen entry.
enum : std::size_t { kTitle = 0, kProductName = 1, kFirstEntry = 2, kChosenColours = 6 };

// The type buttons give the data item; the controller's own files are
// listed by their header's type.
constexpr std::uint8_t kItemSound = 0;
constexpr std::uint8_t kItemLight = 1;
constexpr std::uint8_t kItemPicture = 2;
// Indexed by the kItem values, so an own file's header type text must match the name at its item:
// 0 sound, 1 light effect, 2 picture.
constexpr std::array<const char*, 3> kTypeNames = {"Sound", "Light Effect", "Picture"};

constexpr const char* kOwnPicture = "DA-1";
// Pictures the controller itself shows.
constexpr std::array<const char*, 4> kKeptPictures = {"DA-1", "KE Loco", "NotRecognized", "RPT"};
constexpr const char* kNoResponse = "No Response";
constexpr int kPictureX = 0;
constexpr int kPictureY = 26;
// StartDelete refuses at or below this level, so a reading of exactly 20 already fails.
constexpr std::uint8_t kLowestBattery = 20;
// Polls (100 ms each) a name request, and the list request, may take.
constexpr int kNamePolls = 5;
// At 100 ms a poll, a list may take 3 s and each name 0.5 s before it counts as unanswered.
constexpr int kListPolls = 30;

}  // namespace

void PageDeleteFile::PageLoad() {
  UseLayout("KE PageDeleteFile");
  LoadButtons(b_);
  LoadFields(f_);
  c_.Ui.LoadFieldWidget2(bar_, 0);
  ProductSelection& s = c_.Selection;
  // Only a pick made for this page counts, and ChosenAddress is cleared so that pick is taken
  // once. Picking the same product again keeps the list and the choice.
  if (s.ReturnPage == kId && s.ChosenAddress != 0) {
    if (s.ChosenAddress != productAddress_) {
      productAddress_ = s.ChosenAddress;
      listed_ = false;
      fileCount_ = 0;
      names_ = {};
      chosen_ = -1;
      chosenName_ = {};
      // The chosen file belonged to the old product, so Delete is disabled until a new pick.
      if (state_ == kReady) state_ = kIdle;
    }
    s.ChosenAddress = 0;
  }
}

bool PageDeleteFile::OwnChosen() const {
  // The controller itself is offered as a choice and is recognised by its own hardware address. An
  // address of 0 means nothing is chosen.
  return productAddress_ != 0 && productAddress_ == c_.Hardware.address;
}

void PageDeleteFile::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[0]);
  c_.Ui.DrawLabel(f_[kTitle], "Delete File");
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  for (std::size_t i = kBack; i < b_.size(); ++i) c_.Ui.DrawWidget(b_[i]);
  DrawProduct();
  DrawEntries();
  // -1 never equals a clamped value, so DrawProgress(0) redraws the bar on the cleared screen.
  shownProgress_ = -1;
  DrawProgress(0);
}

void PageDeleteFile::DrawProduct() {
  std::array<char, 32> name{};
  int picture = -1;
  ProductRecord r;
  // If no product is found, the name stays empty and no picture is drawn.
  if (OwnChosen()) {
    CopyText(name, c_.Configuration.Name());
    picture = c_.Fs.FsFindFile(kOwnPicture);
  } else if (c_.Products.ProductListFind(productAddress_, r)) {
    name = r.Name;
    picture = ProductPictureFile(c_.Fs, r.PictureName);
  }
  if (picture >= 0) c_.Draw.DrawImageReduced(picture, kPictureX, kPictureY);
  DrawFittedLabel(f_[kProductName], name.data());
}

void PageDeleteFile::DrawEntries() {
  for (std::size_t k = 0; k < kShown; ++k) {
    Widget entry = f_[kFirstEntry + k];
    // chosen_ indexes files_, not the visible entries, so the highlight shows only on the page of
    // four that holds the choice.
    if (chosen_ == static_cast<int>(first_ + k)) {
      entry.foreground = f_[kChosenColours].foreground;
      entry.background = f_[kChosenColours].background;
    }
    DrawFittedLabel(entry, names_[k].data());
  }
}

void PageDeleteFile::DrawProgress(int value) {
  value = std::clamp(value, 0, 100);
  if (value == shownProgress_) return;
  shownProgress_ = value;
  c_.Ui.DrawBar(bar_, static_cast<std::uint32_t>(value));
}

void PageDeleteFile::PageTouch() {
  // States from kListAsked up mean a request or a deletion is running; only kIdle and kReady
  // accept touches.
  if (!IsPress() || state_ >= kListAsked) return;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageSoftwareUpdate1;
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageDeleteFile", kId);
  } else if (Pressed(b_[kProduct])) {
    c_.Selection.ChooseProduct(kSelectWithController, kId);
    c_.Pages.RequestedPage = kPageSelectProduct;
  } else if (Pressed(b_[kSound])) {
    StartList(kItemSound);
  } else if (Pressed(b_[kPicture])) {
    StartList(kItemPicture);
  } else if (Pressed(b_[kLight])) {
    StartList(kItemLight);
  } else if (Pressed(b_[kMore])) {
    // Pages forward by four and wraps around. With 10 files, first_ goes 0 to 4, 4 to 8, and 8
    // back to 0 because 12 is not below 10.
    if (fileCount_ > kShown) ShowFrom(first_ + kShown < fileCount_ ? first_ + kShown : 0);
  } else if (Pressed(b_[kDelete])) {
    if (state_ == kReady) StartDelete();
  } else {
    for (std::size_t k = 0; k < kShown; ++k) {
      const char* name = names_[k].data();
      // Empty entries, and entries whose name never arrived, cannot be chosen.
      if (!Pressed(f_[kFirstEntry + k]) || name[0] == '\0' || std::strcmp(name, kNoResponse) == 0) {
        continue;
      }
      chosen_ = static_cast<int>(first_ + k);
      chosenName_ = names_[k];
      state_ = kReady;
      DrawEntries();
    }
  }
}

// ---- The list ---------------------------------------------------------------

void PageDeleteFile::StartList(std::uint8_t item) {
  // Every new list drops the previous choice, so Delete needs a fresh pick.
  item_ = item;
  listed_ = true;
  fileCount_ = 0;
  first_ = 0;
  names_ = {};
  chosen_ = -1;
  chosenName_ = {};
  state_ = kIdle;
  ProductRecord r;
  if (OwnChosen()) {
    // Own files are matched on header field 2 against the type's name, and at most 64 are kept.
    for (int i = 0; i < c_.Fs.FsFileCount() && fileCount_ < files_.size(); ++i) {
      std::array<char, 32> type{};
      if (c_.Fs.FsGetHeaderField(i, 2, type) > 0 &&
          std::strcmp(type.data(), kTypeNames[item]) == 0) {
        files_[fileCount_++] = i;
      }
    }
    ShowFrom(0);
    return;
  }
  // A product no longer in the list leaves the entries blank and the page idle.
  if (!c_.Products.ProductListFind(productAddress_, r)) return DrawEntries();
  if (r.Kind == PRODUCT_LOCOMOTIVE) {
    LocomotiveSlot* slot = c_.Control.LocomotiveSlotAdd(r);
    // chosen_ was just cleared, so Fail settles the page to kIdle.
    if (slot == nullptr) return Fail("Error - Busy");
    c_.Control.RequestFileList(*slot, item);
  } else {
    AccessoryState& a = c_.Devices.Accessory.State;
    a.Address = r.Address;
    a.Route = 0;
    c_.Devices.Accessory.RequestFileList(item);
  }
  // ListStep counts these polls down until the reply arrives.
  pollsLeft_ = kListPolls;
  state_ = kListAsked;
  DrawEntries();
}

void PageDeleteFile::ListArrived(std::span<const char> reply) {
  // The first byte is the id count, capped at 30, and the ids follow one byte each. At most 31 of
  // the 32 bytes are therefore read.
  const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(reply[0]), kMaxIds);
  for (std::size_t i = 0; i < n; ++i) files_[i] = static_cast<std::uint8_t>(reply[1 + i]);
  fileCount_ = n;
  ShowFrom(0);
}

// Four names from `first` on: the controller's own at once, a product's
// asked one after the other.
void PageDeleteFile::ShowFrom(std::size_t first) {
  first_ = first;
  names_ = {};
  if (OwnChosen()) {
    for (std::size_t k = 0; k < kShown && first_ + k < fileCount_; ++k) {
      // Header field 0 holds a file's name.
      c_.Fs.FsGetHeaderField(files_[first_ + k], 0, names_[k]);
    }
    state_ = chosen_ >= 0 ? kReady : kIdle;
    DrawEntries();
    return;
  }
  // The entries are first drawn blank, and each name is drawn by NameArrived as it comes in.
  asking_ = 0;
  DrawEntries();
  AskNextName();
}

void PageDeleteFile::AskNextName() {
  // Stops after four names or at the end of the list. The page settles to kReady only if a file is
  // still chosen.
  if (asking_ >= kShown || first_ + asking_ >= fileCount_) {
    state_ = chosen_ >= 0 ? kReady : kIdle;
    return;
  }
  const auto id = static_cast<std::uint8_t>(files_[first_ + asking_]);
  // A locomotive already has its slot from StartList; otherwise the accessory whose address
  // StartList set is asked.
  if (LocomotiveSlot* slot = c_.Control.LocomotiveSlotFind(productAddress_)) {
    c_.Control.RequestFileName(*slot, id);
  } else {
    c_.Devices.Accessory.RequestFileName(id);
  }
  pollsLeft_ = kNamePolls;
  state_ = kNameAsked;
}

void PageDeleteFile::NameArrived(const char* name) {
  CopyText(names_[asking_], name);
  DrawFittedLabel(f_[kFirstEntry + asking_], names_[asking_].data());
  ++asking_;
  AskNextName();
}

// Whether the product's answer is in: the list or the name asked.
void PageDeleteFile::ListStep() {
  // The list and the name replies use separate bits, and state_ selects which bit is awaited.
  const std::uint16_t mark = state_ == kListAsked ? kSlotFileListArrived : kSlotFileNameArrived;
  const std::uint16_t accessoryMark =
      state_ == kListAsked ? kAccessoryDataArrived : kAccessoryNameArrived;
  const char* reply = nullptr;
  if (LocomotiveSlot* slot = c_.Control.LocomotiveSlotFind(productAddress_)) {
    if ((slot->SlotStatus & mark) != 0) {
      // The bit is cleared when taken, so one reply is never counted twice.
      slot->SlotStatus &= static_cast<std::uint16_t>(~mark);
      reply = c_.Control.LocomotiveDataText();
    }
  } else {
    AccessoryState& a = c_.Devices.Accessory.State;
    if ((a.DataMarks & accessoryMark) != 0) {
      a.DataMarks &= static_cast<std::uint16_t>(~accessoryMark);
      reply = a.AccessoryDataReply.data();
    }
  }
  // The count drops on every poll, answered or not. The 30th poll with no list fails; the 5th with
  // no name puts "No Response" in that entry and moves on to the next. A reply that arrives on the
  // last poll is still taken.
  const bool late = --pollsLeft_ <= 0;
  if (state_ == kListAsked) {
    if (reply != nullptr) return ListArrived(std::span(reply, 32));
    if (late) Fail(kNoResponse);
    return;
  }
  if (reply != nullptr) return NameArrived(reply);
  if (late) NameArrived(kNoResponse);
}

// ---- The deletion -------------------------------------------------------------

void PageDeleteFile::StartDelete() {
  if (c_.Ui.BatteryLevel <= kLowestBattery) return Fail("Batt. too low");
  if (OwnChosen()) return DeleteOwn();
  TransferEngine& t = c_.Transfers;
  ProductRecord r;
  if (t.TransferRunning() || !c_.Products.ProductListFind(productAddress_, r)) {
    return Fail("Error - Busy");
  }
  // Done and failed flags are cleared first, so flags left from an earlier transfer are not read
  // as this step's end.
  t.TransferEnterFileMode();
  t.TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_STEP_DONE | TRANSFER_FAILED));
  // Once this step is done, RemoteFileId tells DeleteStep whether the product holds a file of the
  // chosen name.
  t.TransferStartTakeControlForUpdate(r.Address, r.Password.data(), chosenName_.data());
  DrawProgress(0);
  state_ = kTakingControl;
}

bool PageDeleteFile::InUsePicture(const char* name) const {
  // A picture the controller shows itself, or one any listed product uses, is kept.
  for (const char* kept : kKeptPictures) {
    if (std::strcmp(name, kept) == 0) return true;
  }
  for (int i = 0; i < c_.Products.ProductListCount(); ++i) {
    ProductRecord r;
    if (c_.Products.ProductListReadRecord(i, r) && std::strcmp(r.PictureName.data(), name) == 0) {
      return true;
    }
  }
  return false;
}

void PageDeleteFile::DeleteOwn() {
  // Only pictures are checked for use; sound and light-effect files are deleted without this
  // check.
  if (item_ == kItemPicture && InUsePicture(chosenName_.data())) return Fail("File In Use!");
  const int file = c_.Fs.FsFindFile(chosenName_.data());
  TransferEngine& t = c_.Transfers;
  // A name that is no longer found, or TransferEnterFileMode returning 0, both count as busy.
  if (file < 0 || t.TransferEnterFileMode() == 0) return Fail("Error - Busy");
  c_.Fs.FsDeleteFile(file);
  // The bar follows the file system's moves; nothing to move is done at once.
  t.TransferFollowFileSystem();
  DrawProgress(0);
  state_ = kDeletingOwn;
}

bool PageDeleteFile::StepDone() {
  TransferEngine& t = c_.Transfers;
  if ((t.TransferFlags & TRANSFER_STEP_DONE) == 0) return false;
  t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_STEP_DONE);
  return true;
}

void PageDeleteFile::DeleteStep() {
  TransferEngine& t = c_.Transfers;
  // A failure in any step ends the deletion with the engine's own text. Both flags are cleared so
  // the next deletion starts clean, and Fail leaves kReady so Delete can be pressed again.
  if ((t.TransferFlags & TRANSFER_FAILED) != 0) {
    t.TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_FAILED | TRANSFER_STEP_DONE));
    return Fail(t.TransferStatusText.data());
  }
  switch (state_) {
    case kTakingControl:
      // The product refused control. Models whose name starts with "VD-" get the speed and sound
      // message; all others get the busy text.
      if ((t.TransferFlags & TRANSFER_PRODUCT_BUSY) != 0) {
        t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_PRODUCT_BUSY);
        ProductRecord r;
        c_.Products.ProductListFind(productAddress_, r);
        return Fail(std::strncmp(r.Model.data(), "VD-", 3) == 0 ? "Speed != 0, no Sound"
                                                                : "Error - Busy");
      }
      if (!StepDone()) return;
      t.TransferEnterFileMode();
      if (t.RemoteFileId < 0) {
        // Gone already: only the control is given back.
        t.TransferStartReleaseControlForUpdate();
        state_ = kReleasing;
        return;
      }
      t.TransferFlags |= TRANSFER_NO_LIST_AFTER_DELETE;
      t.TransferStartDeleteFile();
      state_ = kDeleting;
      break;
    case kDeleting:
      DrawProgress(t.TransferProgress);
      if (!StepDone()) return;
      // Each engine step is started in file mode again.
      t.TransferEnterFileMode();
      t.TransferStartReleaseControlForUpdate();
      state_ = kReleasing;
      break;
    case kReleasing:
      if (!StepDone()) return;
      DrawProgress(100);
      // Listing again drops the deleted file from the entries and clears the choice.
      StartList(item_);
      break;
    case kDeletingOwn:
      DrawProgress(t.TransferProgress);
      // Until the file system job flag drops, the bar follows TransferProgress.
      if ((t.TransferFlags & TRANSFER_FILE_SYSTEM_JOB) != 0) return;
      DrawProgress(100);
      StartList(item_);
      break;
    default:
      break;
  }
}

void PageDeleteFile::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  if (state_ == kListAsked || state_ == kNameAsked) {
    ListStep();
  } else if (state_ >= kTakingControl) {
    DeleteStep();
  }
}

std::uint8_t PageDeleteFile::Settled() const {
  // A kept choice lets Delete be retried after a failure without picking the file again.
  return chosen_ >= 0 ? kReady : kIdle;
}

void PageDeleteFile::Fail(const char* text) {
  state_ = Settled();
  c_.Dialogs.Message(text, kId);
}

}  // namespace zk
