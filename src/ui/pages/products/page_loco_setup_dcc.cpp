/*
 * Shows and edits the selected locomotive's DCC word and, on QVM models, one bit of its QVM
 * options. Touches write changes to the locomotive. The poll redraws from LocomotiveConfiguration
 * whenever it differs from what was last drawn. An address is typed on a number dialog, and
 * Refresh picks up the result when the page is drawn again.
 */
#include "ui/pages/products/page_loco_setup_dcc.h"

#include <cstdio>

#include "core/bytes.h"
#include "products/product_catalogue.h"
#include "products/product_control.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kSlot = 1,
  kBattery = 2,
  kHelp = 3,
  kMode = 4,
  kAddress = 5,
  kNext = 6,
  kSpeedTable = 7,
  kBack = 8,
  kQvmOption = 9,
};
enum : std::size_t { kTitle = 0, kAddressText = 1 };

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kModeSecond = 5, kModeFirst = 3, kModeAddress = 4;
constexpr std::uint16_t kQvmOptionOn = 1, kQvmOptionOff = 0;
constexpr std::uint8_t kQvmOptionBit = 0x02;

constexpr DialogTicket kAddressEntry{kPageLocoSetupDccAnalog, 0};
}  // namespace

bool PageLocoSetupDcc::QvmModel() const {
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  // This returns false when no locomotive is selected, so callers need no null check.
  return selected != nullptr && ModelHasQvm(c_.Products, selected->SlotAddress);
}

void PageLocoSetupDcc::PageLoad() {
  UseLayout("KE PageLocoSetupDcc");
  LoadButtons(b_);
  LoadFields(f_);
  shownQvmOptions_ = -1;
}

void PageLocoSetupDcc::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Setup DCC / Analog");
  for (std::size_t i : {kSlot, kBattery, kHelp, kNext, kSpeedTable, kBack}) ui.DrawWidget(b_[i]);
  // A value of -1 matches no options byte, so the next poll redraws the QVM option.
  shownQvmOptions_ = -1;
  Refresh();
}

void PageLocoSetupDcc::Refresh() {
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  c_.Ui.DrawSlotIndicator(true, b_[kSlot]);
  // A value of -1 cannot match a 16-bit word, which forces the next poll to redraw both the
  // address and the mode.
  shownDccWord_ = -1;
  // An address typed leaves both mode flags clear; a cancelled keyboard
  // changes nothing.
  if (const DialogResult typed = c_.Dialogs.Take(kAddressEntry); typed.Accepted()) {
    WriteDccWord(static_cast<std::uint16_t>(typed.value));
    return;
  }
  c_.Control.ReadConfigurationItem(kLocoConfigDccWord);
  if (QvmModel()) c_.Control.ReadConfigurationItem(kLocoConfigQvmOptions);
}

void PageLocoSetupDcc::WriteDccWord(std::uint16_t word) {
  c_.Control.LocomotiveConfiguration.DccWord = word;
  // The low byte goes first, so 0x4003 is sent as {0x03, 0x40}.
  const std::array<std::uint8_t, 2> value{static_cast<std::uint8_t>(word & 0xFF),
                                          static_cast<std::uint8_t>(word >> 8)};
  c_.Control.WriteConfigurationValue(kLocoConfigDccWord, value);
}

void PageLocoSetupDcc::PagePoll() {
  Widgets& ui = c_.Ui;
  ui.DrawBatteryIndicator(false, b_[kBattery]);
  ui.DrawSlotIndicator(false, b_[kSlot]);
  const LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  if (const std::uint16_t word = configuration.DccWord; word != shownDccWord_) {
    shownDccWord_ = word;
    // Either flag hides the address, and the second flag picks the second image: 0x8005 shows
    // kModeSecond and 0x4005 shows kModeFirst. With both flags clear, word 17 is shown as address
    // 17.
    if ((word & (kModeFlag | kSecondModeFlag)) != 0) {
      b_[kMode].ImageNumber = (word & kSecondModeFlag) != 0 ? kModeSecond : kModeFirst;
      ui.FillWidget(b_[kAddress], kWhite);
    } else {
      ui.DrawWidget(b_[kAddress]);
      std::array<char, 8> text{};
      std::snprintf(text.data(), text.size(), "%u", static_cast<unsigned>(word));
      ui.DrawLabel(f_[kAddressText], text.data());
      b_[kMode].ImageNumber = kModeAddress;
    }
    ui.DrawWidget(b_[kMode]);
  }
  // The option is drawn only for QVM models, and only when the byte has changed.
  if (!QvmModel() || configuration.QvmOptions == shownQvmOptions_) return;
  shownQvmOptions_ = configuration.QvmOptions;
  b_[kQvmOption].ImageNumber =
      (configuration.QvmOptions & kQvmOptionBit) != 0 ? kQvmOptionOn : kQvmOptionOff;
  ui.DrawWidget(b_[kQvmOption]);
}

void PageLocoSetupDcc::PageTouch() {
  if (!IsPress() || c_.Control.SelectedLocomotive == nullptr) return;
  LocomotiveConfiguration& configuration = c_.Control.LocomotiveConfiguration;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageLocomotiveSetup;
  } else if (Pressed(b_[kNext])) {
    // Next leads to the QVM page only for QVM models.
    c_.Pages.RequestedPage = QvmModel() ? kPageLocoSetupQvm : kPageLocomotiveSetup;
  } else if (Pressed(b_[kSpeedTable])) {
    c_.Pages.RequestedPage = kPageLocoSetupSpeedTable;
  } else if (Pressed(b_[kMode])) {
    const std::uint16_t word = configuration.DccWord;
    // With kModeFlag set, both flags are cleared, so 0x4003 becomes 3. Otherwise only kModeFlag is
    // added, so 3 becomes 0x4003 and 0x8003 becomes 0xC003.
    if ((word & kModeFlag) != 0) {
      WriteDccWord(static_cast<std::uint16_t>(word & ~(kModeFlag | kSecondModeFlag)));
      c_.Ui.DrawWidget(b_[kAddress]);
    } else {
      WriteDccWord(static_cast<std::uint16_t>(word | kModeFlag));
    }
    Refresh();
  } else if (Pressed(b_[kAddress])) {
    NumericRequest request;
    CopyText(request.texts[0], "DCC Address");
    // The second and third texts show the maximum and the minimum. The range 1 to 9999 stays below
    // both flag bits, so a typed address leaves the word in address mode.
    std::snprintf(request.texts[1].data(), request.texts[1].size(), "%d", kMaximumAddress);
    std::snprintf(request.texts[2].data(), request.texts[2].size(), "%d", kMinimumAddress);
    request.minimum = kMinimumAddress;
    request.maximum = kMaximumAddress;
    c_.Dialogs.EditNumber(kAddressEntry, request);
  } else if (Pressed(b_[kQvmOption])) {
    if (!QvmModel()) return;
    // Only bit 0x02 changes, and the rest of the options byte is written back as held.
    configuration.QvmOptions ^= kQvmOptionBit;
    const std::array<std::uint8_t, 1> value{configuration.QvmOptions};
    c_.Control.WriteConfigurationValue(kLocoConfigQvmOptions, value);
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageLocoSetupDccAnalog", kId);
  }
}

}  // namespace zk
