/*
 * Confirms and runs the removal of the product at the selection's RemovalAddress. On yes,
 * StartRemoval puts the transfer engine in file mode, drops the product as selected locomotive,
 * starts the removal and takes the busy hold. PagePoll then moves the progress bar until the
 * transfer stops, releases the hold and shows either the failure text or the tools page. Presses
 * are ignored while an operation is busy, and yes also needs no transfer running.
 */
#include "ui/pages/products/page_remove_product_confirm.h"

#include "products/product_control.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "radio/transfer_engine.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/pages/products/product_picture.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kYes = 1, kNo = 2, kBattery = 3, kHelp = 4 };
enum : std::size_t { kName = 0, kTitle = 1, kQuestion = 2 };
constexpr int kPictureY = 50;
}  // namespace

void PageRemoveProductConfirm::PageLoad() {
  UseLayout("KE PageRemoveProductConfirm");
  LoadButtons(b_);
  LoadFields(f_);
  c_.Ui.LoadFieldWidget2(bar_, 0);
}

void PageRemoveProductConfirm::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(f_[kTitle], "Remove Product");
  c_.Ui.DrawLabel(f_[kQuestion], "Remove?");
  for (std::size_t i : {kYes, kNo, kHelp}) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawBar(bar_, 0);
  // Reset together with the bar drawn at 0, so the next different progress value redraws it.
  shownProgress_ = 0;
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  const ProductSelection& s = c_.Selection;
  DrawFittedLabel(f_[kName], s.RemovalName.data());
  ProductRecord r;
  // The picture is drawn only when the product is in the list and its picture file is found; a
  // negative file index means none.
  if (c_.Products.ProductListFind(s.RemovalAddress, r)) {
    const int picture = ProductPictureFile(c_.Fs, r.PictureName);
    if (picture >= 0) c_.Draw.DrawImage(picture, kPictureY);
  }
}

void PageRemoveProductConfirm::StartRemoval() {
  TransferEngine& engine = c_.Transfers;
  const ProductAddress address = c_.Selection.RemovalAddress;
  // A zero return from either start step leaves removing_ false, so PagePoll does nothing and yes
  // can be pressed again.
  if (engine.TransferEnterFileMode() == 0) return;
  LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  // When the product being removed is the selected locomotive, the selection and the knob target
  // are cleared, so neither keeps pointing at its slot.
  if (selected != nullptr && selected->SlotAddress == address) {
    selected->PingRegistered = 0;
    c_.Control.SelectedLocomotive = nullptr;
    c_.KnobTarget = nullptr;
  }
  // Starting the removal drops every constant update addressed to the
  // product.
  if (engine.TransferStartProductRemove(address) == 0) return;
  // The hold is kept until PagePoll sees the transfer stop; yes and no are blanked meanwhile.
  busy_ = c_.HoldBusy();
  removing_ = true;
  c_.Ui.FillWidget(b_[kYes], 0xFFFF);
  c_.Ui.FillWidget(b_[kNo], 0xFFFF);
}

void PageRemoveProductConfirm::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  if (!removing_) return;
  const TransferEngine& engine = c_.Transfers;
  // Negative progress is skipped, and the bar is redrawn only on a new value.
  if (engine.TransferProgress >= 0 && engine.TransferProgress != shownProgress_) {
    shownProgress_ = engine.TransferProgress;
    c_.Ui.DrawBar(bar_, static_cast<std::uint32_t>(shownProgress_));
  }
  if (engine.TransferRunning()) return;
  removing_ = false;
  busy_.Release();
  // On failure the engine's status text is shown in a message that returns to the tools page.
  if ((engine.TransferFlags & TRANSFER_FAILED) != 0) {
    c_.Dialogs.Message(engine.TransferStatusText.data(), kPageTools);
  } else {
    c_.Pages.RequestedPage = kPageTools;
  }
}

void PageRemoveProductConfirm::PageTouch() {
  if (!IsPress() || c_.OperationBusy != 0) return;
  if (Pressed(b_[kYes]) && !c_.Transfers.TransferRunning()) StartRemoval();
  if (Pressed(b_[kNo])) c_.Pages.RequestedPage = kPageTools;
  if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageRemoveProductConfirm", kPageRemoveProductConfirm);
  }
}

}  // namespace zk
