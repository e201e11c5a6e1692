/*
 * Names the controller's page numbers. Each entry carries its explicit value, several numbers up
 * to 56 have no name, and the list is not in numeric order. The enum is unscoped with a 32-bit
 * base, so ids convert to and from plain numbers.
 */
#pragma once

#include <cstdint>

namespace zk {

// Page ids as the controller numbers them.
enum PageId : std::uint32_t {
  kPageNone = 0,
  kPageControlPowerSupply = 1,
  kPageControlLocomotive = 2,
  kPageMain = 3,
  kPageSelectProduct = 4,
  kPageSearchForNewProducts = 5,
  kPageLocomotiveInformation = 7,
  kPageSetup = 8,
  kPageCharging = 10,
  kPageLocomotiveSetup = 11,
  kPageInformation = 13,
  kPageKeyboardNumeric = 14,
  kPageKeyboardAlphaNumeric = 15,
  kPageLocomotiveButtonSetup = 16,
  kPageStart = 17,
  kPageResetPassword = 18,
  kPageRemoveProductSelect = 20,
  kPageRemoveProductConfirm = 21,
  kPageLocomotiveSetupAdvanced1 = 22,
  kPageControlTurnout = 23,
  kPageViewLinkedLocomotives = 24,
  kPageSelectText = 25,
  kPageSliderAdjust = 26,
  kPageLocomotiveSetupAdvanced2 = 27,
  kPageLocoSetupAdvancedSound = 28,
  kPageStopAll = 30,
  kPageTools = 31,
  kPageSoftwareUpdate1 = 33,
  kPageProgramUpdate = 34,
  kPageCopyFile = 35,
  kPageDeleteFile = 36,
  kPageLocoSetupAutoMotorCurrent = 37,
  kPageSelectRepeaters = 38,
  kPageHelp = 40,
  // Listed out of numeric order: the page's number is this value, not the entry's position.
  kPageLocoSetupDccAnalog = 46,
  kPageTurnoutInformation = 42,
  kPageTurnoutSetup = 43,
  kPageTurnoutSetupAdvanced = 44,
  kPageAccessoryControl = 48,
  kPageProductBasicSetup = 49,
  kPageLocoSetupSpeedTable = 50,
  kPageDcc = 51,
  kPageProgress = 52,
  kPageControlDccCs = 53,
  kPageKnobSelectList = 55,
  kPageLocoSetupQvm = 56,
};

}  // namespace zk
