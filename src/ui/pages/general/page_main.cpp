#include "ui/pages/general/page_main.h"

#include "products/product_control.h"
#include "products/product_selection.h"
#include "radio/controller_as_product.h"
#include "radio/transfer_engine.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
enum : std::size_t {
  kReleaseAll = 1,
  kSearch = 2,
  kLocomotives = 3,
  kTurnouts = 4,
  kAccessories = 5,
  kSetup = 6,
  kStopAll = 7,
  kBattery = 8,
  kHelp = 9,
  kTools = 10,
};
}  // namespace

void PageMain::PageLoad() {
  // Only a search answered while this page is shown raises the notice; one
  // the page had no poll to show before it was left has no news left.
  c_.BeingLoaded.raised = false;
  UseLayout("KE PageMain");
  LoadButtons(b_);
  c_.Ui.LoadFieldWidget(title_, 0);
}

void PageMain::PageDraw() {
  ClearScreen();
  for (std::size_t i = 0; i < kTools; ++i) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawLabel(title_, "Main Page");
  c_.Ui.DrawWidget(b_[kTools]);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
}

void PageMain::PagePoll() {
  if (c_.BeingLoaded.raised) {
    c_.BeingLoaded.raised = false;
    c_.Dialogs.Message("This controller is being loaded into another controller.", kPageMain);
    return;
  }
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
}

// Tested in this order; where records overlap, the later hit wins.
void PageMain::PageTouch() {
  if (!IsPress()) return;
  std::uint32_t& requested = c_.Pages.RequestedPage;
  if (Pressed(b_[kSetup])) requested = kPageSetup;
  if (Pressed(b_[kReleaseAll])) c_.Control.ReleasePingRegistrations();
  if (Pressed(b_[kSearch])) {
    c_.Transfers.ClearSearchState();
    requested = kPageSearchForNewProducts;
  }
  if (Pressed(b_[kLocomotives])) {
    c_.Selection.ChooseLocomotive(kPageMain, c_.Products);
    requested = kPageSelectProduct;
  }
  if (Pressed(b_[kTurnouts])) {
    c_.Selection.ChooseProduct(kSelectTurnout, kPageMain);
    requested = kPageSelectProduct;
  }
  if (Pressed(b_[kAccessories])) {
    c_.Selection.ChooseProduct(kSelectAccessory, kPageMain);
    requested = kPageSelectProduct;
  }
  if (Pressed(b_[kTools])) requested = kPageTools;
  if (Pressed(b_[kStopAll])) requested = kPageStopAll;
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageMain", kPageMain);
}

}  // namespace zk
