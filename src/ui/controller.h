#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/frame_buffer.h"
#include "core/host.h"
#include "core/instance_guard.h"
#include "products/product_list.h"
#include "radio/radio_link.h"
#include "storage/disk_files.h"
#include "storage/file_system.h"
#include "storage/resource_import.h"
#include "storage/storage_file.h"
#include "storage/storage_image.h"
#include "ui/draw.h"
#include "ui/main_loop.h"
#include "ui/page_manager.h"
#include "ui/pages/controller_configuration.h"
#include "ui/pages/page_help.h"
#include "ui/pages/page_information.h"
#include "ui/pages/page_keyboard_alpha_numeric.h"
#include "ui/pages/page_keyboard_numeric.h"
#include "ui/pages/page_main.h"
#include "ui/pages/page_setup.h"
#include "ui/pages/page_slider_adjust.h"
#include "ui/pages/page_start.h"
#include "ui/pages/page_tools.h"
#include "ui/widget.h"

namespace zk {

// Touch input record, written by the shell's mouse mapping and read by pages.
// What the product selection page is asked to choose.
enum ProductSelectPurposeValue : std::uint8_t {
  kSelectLocomotive = 0,
  kSelectTurnout = 1,
  kSelectAccessory = 2,
};

struct TouchInput {
  std::int32_t TouchState = 1;  // 0 pressed, 1 released, 2 moved
  std::int32_t TouchX = 0;
  std::int32_t TouchY = 0;
  std::int16_t TouchDownX = 0;
  std::int16_t TouchDownY = 0;
  std::uint32_t TouchPending = 0;
};

// What the controller needs from the program that runs it.
struct ControllerServices {
  Host& host;
  InstanceGuard& instanceGuard;
  StorageFile& storageFile;
  // The data and resource folders the import reads.
  DiskFiles& diskFiles;
  // The DI-1's HID device; without one the controller has no radio interface.
  HidTransport* hidTransport = nullptr;
};

// One hand controller: all of its state lives here, so tests can run many.
// The window and the headless driver drive it through the first group of
// calls; pages and the controller's own parts share the state below them.
class Controller {
 public:
  explicit Controller(ControllerServices services);
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Start-up. The single-instance guard runs first: when another instance
  // holds the data folder it shows its message box and returns false, having
  // loaded, imported and opened nothing; the caller then stops without saving
  // and runs no pass.
  bool ControllerInit();
  // One pass of the controller's main loop; the shell runs four per 10 ms.
  void MainLoopPass();

  // Inputs the shell maps from the mouse.
  TouchInput Touch;
  std::uint16_t KnobValue = 0;
  std::uint16_t KnobUpHeld = 0;
  std::uint16_t KnobDownHeld = 0;
  void GoHome();
  void ImportUploadFolder() { Import.ImportUploadFolder(); }

  // What the shell shows and does at the stop.
  FrameBuffer& Screen() { return Frame; }
  bool RadioInterfacePresent() const { return Radio && Radio->usb.RadioInterfacePresent(); }
  bool SaveStorageImage() {
    const bool saved = Storage.SaveStorageImage();
    if (saved) Import.StorageSaved();
    return saved;
  }

  // ---- State shared by the controller's parts ----
  Host& host;
  StorageImage Storage;
  FileSystem Fs;
  FrameBuffer Frame;
  Drawing Draw;
  Widgets Ui;
  ResourceImport Import;
  PageManager Pages;

  std::int32_t SystemMode = kModeNormal;
  ControllerClock Clock;
  SoftTimers Timers;
  std::uint16_t PollTickCount = 0;
  // Speed field of the record the knob drives; null while the knob is free.
  std::int32_t* KnobTarget = nullptr;
  // Kept with the widgets, whose status symbols show them.
  std::uint8_t& BatteryLevel;
  std::uint8_t& OperationBusy;
  ChargerStatus Charger;

  HardwareDescription Hardware;
  OwnProductInfo OwnInfo;
  ControllerConfiguration Configuration;
  CalibrationRecord Calibration;
  UpdateScreen Update;

  ProductList Products;
  // The DI-1 interface and the RF command engine, on the main loop's radio
  // timers; absent when the program gives no HID transport.
  std::optional<RadioLink> Radio;

  std::array<char, 32> HelpTopic{};
  std::uint32_t HelpReturnPage = kPageMain;
  // The help button of a page: show its topic, come back to it afterwards.
  void RequestHelp(const char* topic, PageId returnPage);

  // The pages, by id in the page manager's table.
  PageStart Start{*this};
  PageMain Main{*this};
  PageTools Tools{*this};
  PageSetup Setup{*this};
  PageInformation Information{*this};
  PageKeyboardAlphaNumeric KeyboardAlpha{*this};
  PageKeyboardNumeric KeyboardNumeric{*this};
  PageSliderAdjust Slider{*this};
  PageHelp Help{*this};

  // What the pages ask of the product and radio parts.
  // Leaving a page that may hold the selected locomotive.
  void LeaveLocomotivePages();
  void ReleasePingRegistrations();
  void ClearSearchState();
  void ChooseLocomotive(PageId returnPage);
  void ChooseProduct(ProductSelectPurposeValue purpose, PageId returnPage);
  void ReleaseAll();
  bool DccCommandStationKnown() const;
  void PrepareSoftwareUpdate();
  void ClearRepeaterTarget();

 private:
  void ControllerStart();
  bool PageResourcesPresent() const;
  void EnterUpdateRequired();
  void ReadHardwareDescription();
  void ReadConfiguration();
  void BuildOwnProductInfo();
  void KnobBinding();
  void ChargerStep();
  void UpdateScreenDraw();
  void UpdateScreenPoll();

  // Where the radio, transfer and product parts join the start and the pass.
  void ResetRadioAndProducts();
  void PurgeRepeatersAndInitRadio();
  void OpenRadioInterface();
  void StartCompanionLink();
  void EnsureProductList();
  void PickDccCommandStation();
  void ProductControlStep();
  void SpeedChanged();
  void RadioReceivePoll();
  void RadioNormalStep();
  void RadioOperationStep();
  void RadioFatalErrorCheck();
  void DispatchRadioReply(const RfCommandSlot& slot);
  void HandleIncomingRadioCommand(const RfIncomingCommand& command);
  void FreeLocomotiveSlot(ProductAddress address);
  void UseCompanionLinkForTransfers();
  void UpdateTransferStep();
  void StartControllerUpdate();

  // What the radio layer asks of the controller. Replies and incoming
  // commands go to their handlers; route memory and the not-responding and
  // PING marks stay with the base's defaults until the records they belong
  // to (locomotive slots, power supplies, command stations) exist.
  class RadioSide final : public RadioClient {
   public:
    explicit RadioSide(Controller& c) : c_(c) {}
    void RfDispatchReply(const RfCommandSlot& slot) override { c_.DispatchRadioReply(slot); }
    void RfHandleIncomingCommand(const RfIncomingCommand& command) override {
      c_.HandleIncomingRadioCommand(command);
    }
    void ControllerAddressChanged(std::uint32_t address) override;

   private:
    Controller& c_;
  };

  // What a change of the product list asks of the radio and the slots.
  class ProductSide final : public ProductListHooks {
   public:
    explicit ProductSide(Controller& c) : c_(c) {}
    void FreeLocomotiveSlot(ProductAddress address) override { c_.FreeLocomotiveSlot(address); }
    void RebuildRepeaterRoutes(const RepeaterAddresses& repeaters) override;

   private:
    Controller& c_;
  };

  ControllerServices services_;
  RadioSide radioSide_{*this};
  ProductSide productSide_{*this};
  bool touchThisPass_ = false;
  std::int32_t* lastKnobTarget_ = nullptr;
  std::uint16_t lastKnobValue_ = 0;
};

}  // namespace zk
