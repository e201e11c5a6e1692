/*
 * Shows a fixed screen. PageLoad loads its buttons and fields, and PageDraw draws every button,
 * "Ready", a zero and the title. It handles neither touch nor poll.
 */
#include "ui/pages/devices/page_power_supply_setup_ke.h"

namespace zk {

namespace {
enum : std::size_t { kStatus = 0, kValue = 2, kTitle = 3 };
}  // namespace

void PagePowerSupplySetupKE::PageLoad() {
  UseLayout("KE PagePowerSupplySetupKE");
  LoadButtons(b_);
  LoadFields(f_);
}

void PagePowerSupplySetupKE::PageDraw() {
  ClearScreen();
  for (const Widget& button : b_) c_.Ui.DrawWidget(button);
  c_.Ui.DrawLabel(f_[kStatus], "Ready");
  c_.Ui.DrawLabel(f_[kValue], "0");
  c_.Ui.DrawLabel(f_[kTitle], "Power Supply Setup KE");
}

}  // namespace zk
