/*
 * Builds every page of the controller as a member, so constructing a PageSet constructs each page,
 * and each page registers itself with the page manager. Pages that need other pages take
 * references to members declared above them. Dialogs is built last, from the page manager and the
 * four dialog pages.
 */
#pragma once

#include "ui/dialogs.h"
#include "ui/page_context.h"
#include "ui/pages/devices/page_accessory_control.h"
#include "ui/pages/devices/page_charging.h"
#include "ui/pages/devices/page_control_dcc_cs.h"
#include "ui/pages/devices/page_control_power_supply.h"
#include "ui/pages/devices/page_control_turnout.h"
#include "ui/pages/devices/page_dcc.h"
#include "ui/pages/devices/page_dcc_cs_information.h"
#include "ui/pages/devices/page_power_supply_information.h"
#include "ui/pages/devices/page_power_supply_setup.h"
#include "ui/pages/devices/page_power_supply_setup_ke.h"
#include "ui/pages/devices/page_product_basic_setup.h"
#include "ui/pages/devices/page_turnout_information.h"
#include "ui/pages/devices/page_turnout_setup.h"
#include "ui/pages/devices/page_turnout_setup_advanced.h"
#include "ui/pages/general/page_help.h"
#include "ui/pages/general/page_information.h"
#include "ui/pages/general/page_keyboard_alpha_numeric.h"
#include "ui/pages/general/page_keyboard_numeric.h"
#include "ui/pages/general/page_main.h"
#include "ui/pages/general/page_progress.h"
#include "ui/pages/general/page_select_text.h"
#include "ui/pages/general/page_setup.h"
#include "ui/pages/general/page_slider_adjust.h"
#include "ui/pages/general/page_start.h"
#include "ui/pages/general/page_tools.h"
#include "ui/pages/products/page_control_locomotive.h"
#include "ui/pages/products/page_knob_select_list.h"
#include "ui/pages/products/page_loco_setup_advanced_sound.h"
#include "ui/pages/products/page_loco_setup_auto_motor_current.h"
#include "ui/pages/products/page_loco_setup_dcc.h"
#include "ui/pages/products/page_loco_setup_qvm.h"
#include "ui/pages/products/page_loco_setup_speed_table.h"
#include "ui/pages/products/page_locomotive_button_setup.h"
#include "ui/pages/products/page_locomotive_information.h"
#include "ui/pages/products/page_locomotive_setup.h"
#include "ui/pages/products/page_locomotive_setup_advanced1.h"
#include "ui/pages/products/page_locomotive_setup_advanced2.h"
#include "ui/pages/products/page_real_button_setup.h"
#include "ui/pages/products/page_remove_product_confirm.h"
#include "ui/pages/products/page_remove_product_select.h"
#include "ui/pages/products/page_search_for_new_products.h"
#include "ui/pages/products/page_select_button.h"
#include "ui/pages/products/page_select_product.h"
#include "ui/pages/products/page_select_repeaters.h"
#include "ui/pages/products/page_stop_all.h"
#include "ui/pages/products/page_view_linked_locomotives.h"
#include "ui/pages/radio/page_copy_file.h"
#include "ui/pages/radio/page_delete_file.h"
#include "ui/pages/radio/page_file_manager.h"
#include "ui/pages/radio/page_program_and_test.h"
#include "ui/pages/radio/page_program_update.h"
#include "ui/pages/radio/page_reset_password.h"
#include "ui/pages/radio/page_rf_test.h"
#include "ui/pages/radio/page_software_update.h"

namespace zk {

// Every page of the controller. Each one takes its place in the page
// manager's table as it is built, so a new page is one line here.
class PageSet {
 public:
  explicit PageSet(PageContext& context) : context_(context) {}
  // Each page registers its own address with the page manager, so a copy would hold pages whose
  // addresses the manager was never given.
  PageSet(const PageSet&) = delete;
  PageSet& operator=(const PageSet&) = delete;

 private:
  // context_ must stay declared above the pages, because members are built in declaration order
  // and every page initializer reads context_.
  PageContext& context_;

 public:
  PageStart Start{context_};
  PageMain Main{context_};
  PageTools Tools{context_};
  PageSetup Setup{context_};
  PageInformation Information{context_};
  PageKeyboardAlphaNumeric KeyboardAlpha{context_};
  PageKeyboardNumeric KeyboardNumeric{context_};
  PageSliderAdjust Slider{context_};
  PageHelp Help{context_};
  PageSelectProduct SelectProduct{context_};
  PageSelectRepeaters SelectRepeaters{context_};
  PageKnobSelectList KnobSelectList{context_};
  PageSelectText SelectText{context_};
  // A page passed to another page is declared above it, so it is already built when its reference
  // is handed over.
  PageProductBasicSetup BasicSetup{context_, SelectText};
  PageRemoveProductSelect RemoveProductSelect{context_};
  PageRemoveProductConfirm RemoveProductConfirm{context_};
  PageSearchForNewProducts SearchForNewProducts{context_};
  PageControlLocomotive ControlLocomotive{context_, BasicSetup};
  PageStopAll StopAll{context_};
  PageLocomotiveInformation LocomotiveInformation{context_};
  PageViewLinkedLocomotives LinkedLocomotives{context_};
  PageLocomotiveSetup LocomotiveSetup{context_, SelectText};
  PageLocoSetupAdvancedSound LocoSetupAdvancedSound{context_};
  PageLocoSetupDcc LocoSetupDcc{context_};
  PageLocoSetupQvm LocoSetupQvm{context_};
  PageSelectButton SelectButton{context_};
  PageLocomotiveButtonSetup LocomotiveButtonSetup{context_, SelectText, SelectButton};
  PageRealButtonSetup RealButtonSetup{context_};
  PageLocomotiveSetupAdvanced1 LocomotiveSetupAdvanced1{context_};
  PageLocoSetupSpeedTable SpeedTable{context_};
  PageLocomotiveSetupAdvanced2 LocomotiveSetupAdvanced2{context_};
  PageLocoSetupAutoMotorCurrent AutoMotorCurrent{context_};
  PageTurnoutInformation TurnoutInformation{context_};
  PageControlTurnout ControlTurnout{context_, TurnoutInformation};
  PageTurnoutSetup TurnoutSetup{context_};
  PageTurnoutSetupAdvanced TurnoutSetupAdvanced{context_};
  PageControlPowerSupply ControlPowerSupply{context_};
  PagePowerSupplySetup PowerSupplySetup{context_};
  PagePowerSupplySetupKE PowerSupplySetupKE{context_};
  PagePowerSupplyInformation PowerSupplyInformation{context_};
  // The accessory page takes four pages in one braced list, all of them declared above it.
  PageAccessoryControl AccessoryControl{
      context_, {TurnoutInformation, BasicSetup, LocomotiveInformation, LocomotiveSetup}};
  PageCharging Charging{context_};
  PageProgress Progress{context_};
  PageDcc Dcc{context_, Progress};
  PageControlDccCs ControlDccCs{context_, BasicSetup};
  PageDccCsInformation DccCsInformation{context_};
  PageSoftwareUpdate SoftwareUpdate{context_};
  PageCopyFile CopyFile{context_, SelectText};
  PageDeleteFile DeleteFile{context_};
  PageFileManager FileManager{context_};
  PageProgramUpdate ProgramUpdate{context_};
  PageResetPassword ResetPassword{context_};
  PageRfTest RfTest{context_};
  PageProgramAndTest ProgramAndTest{context_};

  // Declared last, so the four dialog pages it uses are already built; it reaches the page manager
  // through the context.
  zk::Dialogs Dialogs{context_.Pages, Information, KeyboardAlpha, KeyboardNumeric, Slider};
};

}  // namespace zk
