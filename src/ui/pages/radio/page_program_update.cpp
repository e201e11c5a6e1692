/*
 * Runs a product's program update as a chain of steps, advancing one step per PagePoll as recorded
 * in step_. The chain classifies the model, may ask which program to use, and brings the product's
 * record in line with that choice. It then takes the product's control, deletes any file of the
 * program's name, sends the file, waits for the read-back, pauses, and starts the programmer. Each
 * engine step ends on TRANSFER_STEP_DONE, and TRANSFER_FAILED at any point ends the run through
 * Fail. busy_ is held for the run except while the question dialog is open.
 */
#include "ui/pages/radio/page_program_update.h"

#include <algorithm>
#include <string_view>

#include "products/product_list.h"
#include "products/product_selection.h"
#include "radio/transfer_engine.h"
#include "storage/file_system.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/products/product_picture.h"

namespace zk {

namespace {

// Indices into b_. kProductArea is drawn as a button only while no product is chosen.
enum : std::size_t {
  kFrame = 0,
  kBattery = 1,
  kBack = 2,
  kHelp = 3,
  kUpdate = 4,
  kProductArea = 5,
};
// Indices into f_. The warning fills fields 1 to 3, and the distance notice fields 4 to 6.
enum : std::size_t {
  kTitle = 0,
  kWarning = 1,   // three lines
  kDistance = 4,  // three lines
  kName = 7,
  kProgressCaption = 8,
};
// The reduced product picture, centred in the product area above the name.
constexpr int kPictureX = 80;
constexpr int kPictureY = 30;
constexpr std::uint8_t kLowestBattery = 20;
// Wait on the page timer between the finished read-back and starting the programmer.
constexpr std::uint32_t kProgrammerPauseMs = 500;
// The bar's three thirds: delete, send, verify.
constexpr int kThird = 67;
// Three thirds of 67 would reach 201, so the last third is 200 - 134 = 66 wide.
constexpr int kFull = 200;
// Bit in choice_ for the accessory program; 0 means the standard program.
constexpr std::uint8_t kAccessoryChosen = 0x01;
constexpr DialogTicket kProgramQuestion{PageProgramUpdate::kId};
constexpr std::array<const char*, 3> kWarningLines = {"IMPORTANT: Do not", "turn off power",
                                                      "during update!"};
constexpr std::array<const char*, 3> kDistanceLines = {"Distance to Product", "must be two",
                                                       "feet or less!"};

// Classify treats an empty name as the model having only one program.
bool Named(const ProgramName& name) {
  return name[0] != '\0';
}

}  // namespace

void PageProgramUpdate::PageLoad() {
  UseLayout("KE PageProgramUpdate");
  LoadButtons(b_);
  LoadFields(f_);
  c_.Ui.LoadFieldWidget2(bar_, 0);
  // Each visit starts with the standard program chosen.
  choice_ = 0;
}

void PageProgramUpdate::PageDraw() {
  // Done before drawing, so a product just picked appears at once.
  TakeChosenProduct();
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(f_[kTitle], "Program Update");
  for (std::size_t i = 0; i < kWarningLines.size(); ++i) {
    c_.Ui.DrawLabel(f_[kWarning + i], kWarningLines[i]);
    c_.Ui.DrawLabel(f_[kDistance + i], kDistanceLines[i]);
  }
  c_.Ui.DrawWidget(b_[kHelp]);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  DrawProduct();
  c_.Ui.DrawLabel(f_[kProgressCaption], "Progress");
  // -1 never equals a clamped value, so the bar is redrawn on the cleared screen.
  shownProgress_ = -1;
  DrawProgress(0);
  // A page redrawn during a run keeps back and update hidden.
  ShowRunning(step_ != Step::Idle);
}

// The selection page has just chosen the product for this page.
void PageProgramUpdate::TakeChosenProduct() {
  ProductSelection& s = c_.Selection;
  if (s.ReturnPage != kId || s.ChosenAddress == 0) return;
  // A pick made during a run is dropped, but the address is still consumed.
  if (step_ == Step::Idle) product_ = s.ChosenAddress;
  s.ChosenAddress = 0;
}

// The product's picture and name; with none chosen yet, the button that
// chooses one.
void PageProgramUpdate::DrawProduct() {
  ProductRecord r;
  // A product gone from the list is forgotten, so Update does nothing until another is picked.
  if (product_ == 0 || !c_.Products.ProductListFind(product_, r)) {
    product_ = 0;
    c_.Ui.DrawWidget(b_[kProductArea]);
    return;
  }
  const int picture = ProductPictureFile(c_.Fs, r.PictureName);
  if (picture >= 0) c_.Draw.DrawImageReduced(picture, kPictureX, kPictureY);
  DrawFittedLabel(f_[kName], r.Name.data());
}

void PageProgramUpdate::DrawProgress(int value) {
  value = std::clamp(value, 0, kFull);
  if (value == shownProgress_) return;
  shownProgress_ = value;
  c_.Ui.DrawBar(bar_, static_cast<std::uint32_t>(value));
}

// The back and update buttons are gone while an update runs.
void PageProgramUpdate::ShowRunning(bool running) {
  for (std::size_t i : {kBack, kUpdate}) {
    if (running) {
      c_.Ui.FillWidget(b_[i], 0xFFFF);
    } else {
      c_.Ui.DrawWidget(b_[i]);
    }
  }
}

void PageProgramUpdate::PageTouch() {
  // Nothing responds during a run. The buttons are each tested on their own, not as alternatives.
  if (!IsPress() || step_ != Step::Idle) return;
  if (Pressed(b_[kBack])) c_.Pages.RequestedPage = kPageSoftwareUpdate1;
  if (Pressed(b_[kProductArea])) {
    c_.Selection.ChooseProduct(kSelectProduct, kId);
    c_.Pages.RequestedPage = kPageSelectProduct;
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageProgramUpdate", kId);
  if (Pressed(b_[kUpdate])) StartUpdate();
}

void PageProgramUpdate::StartUpdate() {
  // With no usable product the press does nothing and shows no message.
  if (product_ == 0 || !c_.Products.ProductListContains(product_)) return;
  if (c_.Ui.BatteryLevel <= kLowestBattery) return Fail("Batt. too low");
  busy_ = c_.HoldBusy();
  ShowRunning(true);
  DrawProgress(0);
  // The first step runs on the next poll.
  step_ = Step::Classify;
}

void PageProgramUpdate::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  if (step_ == Step::Idle) return;
  TransferEngine& t = c_.Transfers;
  // Failure is checked before any step, so it ends the run whatever step was waiting.
  if ((t.TransferFlags & TRANSFER_FAILED) != 0) {
    t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_FAILED);
    return Fail(t.TransferStatusText.data());
  }
  Advance();
}

void PageProgramUpdate::Advance() {
  TransferEngine& t = c_.Transfers;
  // Read once per poll. The waiting step clears the flag through takeDone only when it moves on.
  const bool stepDone = (t.TransferFlags & TRANSFER_STEP_DONE) != 0;
  const auto takeDone = [&t] {
    t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_STEP_DONE);
  };
  switch (step_) {
    case Step::Classify:
      return Classify();
    case Step::Choice:
      return AfterChoice();
    case Step::CompareRecord:
      return CompareRecord();
    case Step::RecordWritten:
      if (!c_.Products.ProductListBusy()) step_ = Step::TakeControl;
      return;
    case Step::TakeControl:
      return TakeControl();
    case Step::LookedUp:
      return LookedUp();
    case Step::Deleting:
      // Engine progress runs 0 to 100, with negatives read as 0. At 50 the bar shows 50*67/100 =
      // 33 here, 67 + 33 = 100 while sending, and 134 + 50*66/100 = 167 while verifying.
      DrawProgress(std::max(t.TransferProgress, 0) * kThird / 100);
      if (!stepDone || t.TransferRunning()) return;
      takeDone();
      DrawProgress(kThird);
      StartSend();
      step_ = Step::Sending;
      return;
    case Step::Sending:
      DrawProgress(kThird + std::max(t.TransferProgress, 0) * kThird / 100);
      if (!stepDone) return;
      takeDone();
      DrawProgress(2 * kThird);
      step_ = Step::Verifying;
      return;
    case Step::Verifying:
      // The read-back's own progress, once it runs.
      if (t.TransferState == TransferStateCode::SendVerify) {
        DrawProgress(2 * kThird + std::max(t.TransferProgress, 0) * (kFull - 2 * kThird) / 100);
      }
      if (!stepDone || t.TransferRunning()) return;
      takeDone();
      DrawProgress(kFull);
      c_.Timers[kPageTimer].SetPeriod(kProgrammerPauseMs);
      c_.Timers[kPageTimer].Restart();
      step_ = Step::Pausing;
      return;
    case Step::Pausing:
      if (c_.Timers[kPageTimer].Expired()) step_ = Step::StartProgrammer;
      return;
    case Step::StartProgrammer:
      // TransferEnterFileMode returning 0 ends the run as busy.
      if (t.TransferEnterFileMode() == 0) return Fail("Busy");
      t.TransferStartRunProgrammer();
      step_ = Step::Programming;
      return;
    case Step::Programming:
      // Ends when the engine stops running; no done flag is awaited here.
      if (!t.TransferRunning()) Finished();
      return;
    case Step::Idle:
      return;
  }
}

// The model decides the program. With two programs the user chooses, unless
// only one of their files is here; an unknown model ends the update with
// nothing sent and nothing armed.
void PageProgramUpdate::Classify() {
  standard_ = {};
  accessory_ = {};
  label_ = {};
  if (!ProductProgramLookup(c_.Products, product_, standard_, accessory_, label_)) {
    return Fail("Product Not Recognized");
  }
  // With one program, TakeControl picks the named one and the record is left as it is.
  if (!Named(standard_) || !Named(accessory_)) {
    step_ = Step::TakeControl;
    return;
  }
  const bool haveStandard = c_.Fs.FsFindFile(standard_.data()) >= 0;
  const bool haveAccessory = c_.Fs.FsFindFile(accessory_.data()) >= 0;
  // If only one of the two files is present, that program is taken without asking.
  if (haveStandard != haveAccessory) {
    choice_ = haveAccessory ? kAccessoryChosen : 0;
    step_ = Step::CompareRecord;
    return;
  }
  if (!haveStandard) return Fail("No Program File!");
  // Released while the question is shown, and taken again in AfterChoice.
  busy_.Release();
  c_.Dialogs.Ask(kProgramQuestion, "Please select Standard Program or Accessory Program?",
                 label_.data(), "Accessory");
  step_ = Step::Choice;
}

void PageProgramUpdate::AfterChoice() {
  const DialogResult answer = c_.Dialogs.Take(kProgramQuestion);
  // Left by the home or help button: nothing was chosen.
  if (answer.outcome == DialogOutcome::None) {
    step_ = Step::Idle;
    ShowRunning(false);
    return;
  }
  busy_ = c_.HoldBusy();
  // A first-answer bit selects the standard program; any other answer selects the accessory
  // program.
  choice_ = (answer.answer & kAnswerFirstChosen) != 0 ? 0 : kAccessoryChosen;
  step_ = Step::CompareRecord;
}

// The product's record says which program it runs; a different choice is
// written to the list before the transfer starts.
void PageProgramUpdate::CompareRecord() {
  ProductRecord r;
  if (!c_.Products.ProductListFind(product_, r)) return Fail("Product Not Recognized");
  const bool chosen = (choice_ & kAccessoryChosen) != 0;
  const bool recorded = (r.Capabilities & CAPABILITY_ACCESSORY_PROGRAM) != 0;
  if (chosen == recorded) {
    step_ = Step::TakeControl;
    return;
  }
  const auto capabilities =
      static_cast<std::uint8_t>(chosen ? r.Capabilities | CAPABILITY_ACCESSORY_PROGRAM
                                       : r.Capabilities & ~CAPABILITY_ACCESSORY_PROGRAM);
  // Only the accessory-program bit changes. RecordWritten waits for the list to stop being busy
  // before control is taken.
  c_.Products.ProductListSetPendingCapabilities(product_, capabilities);
  c_.Products.ProductListStartUpdate();
  step_ = Step::RecordWritten;
}

// A model with one program takes it; with two, the record's choice.
void PageProgramUpdate::TakeControl() {
  ProductRecord r;
  if (!c_.Products.ProductListFind(product_, r)) return Fail("Product Not Recognized");
  const bool accessory = (r.Capabilities & CAPABILITY_ACCESSORY_PROGRAM) != 0;
  // No standard name selects the accessory. Otherwise the accessory is used only if the record
  // asks for it and it is named; a record asking for it with an empty accessory name gets the
  // standard program.
  const ProgramName& name = !Named(standard_)                ? accessory_
                            : accessory && Named(accessory_) ? accessory_
                                                             : standard_;
  programFile_ = c_.Fs.FsFindFile(name.data());
  if (programFile_ < 0) return Fail("No Program File!");
  TransferEngine& t = c_.Transfers;
  if (t.TransferEnterFileMode() == 0) return Fail("Busy");
  // Cleared so LookedUp waits for this step's own done flag.
  t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_STEP_DONE);
  t.TransferStartTakeControlForUpdate(product_, r.Password.data(), name.data());
  step_ = Step::LookedUp;
}

// The product told whether it already holds a file of the program's name:
// that one is deleted first.
void PageProgramUpdate::LookedUp() {
  TransferEngine& t = c_.Transfers;
  if ((t.TransferFlags & TRANSFER_PRODUCT_BUSY) != 0) {
    t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_PRODUCT_BUSY);
    ProductRecord r;
    c_.Products.ProductListFind(product_, r);
    const std::string_view model = r.ModelText();
    // The refusal text depends on the model's prefix; unknown models get "Busy".
    if (model.starts_with("EBX-")) return Fail("Output must be off.");
    if (model.starts_with("VD-")) {
      return Fail("Cannot save now. Locomotive speed must be 0.0% and all sounds must be off.");
    }
    return Fail("Busy");
  }
  if ((t.TransferFlags & TRANSFER_STEP_DONE) == 0 || t.TransferRunning()) return;
  t.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_STEP_DONE);
  // No file of that name is on the product, so the delete third is skipped and the bar jumps to
  // 67.
  if (t.RemoteFileId < 0) {
    DrawProgress(kThird);
    StartSend();
    step_ = Step::Sending;
    return;
  }
  t.TransferFlags |= TRANSFER_NO_LIST_AFTER_DELETE;
  t.TransferEnterFileMode();
  t.TransferStartDeleteFile();
  step_ = Step::Deleting;
}

// Each step of the engine runs in the radio operation mode, which the
// previous one's end has left.
void PageProgramUpdate::StartSend() {
  TransferEngine& t = c_.Transfers;
  t.TransferEnterFileMode();
  t.TransferStartSendFile(product_, programFile_);
}

// Every failure ends the update idle, with its text, on the way to the
// main page.
void PageProgramUpdate::Fail(const char* text) {
  step_ = Step::Idle;
  busy_.Release();
  c_.Dialogs.Message(text, kPageMain);
}

void PageProgramUpdate::Finished() {
  step_ = Step::Idle;
  busy_.Release();
  // This message returns to this page, while Fail sends the user to the main page.
  c_.Dialogs.Message(
      "Program Upload Finished. Please wait at least 30 seconds for program to update.", kId);
}

}  // namespace zk
