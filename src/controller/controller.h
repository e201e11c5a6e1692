#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/controller_configuration.h"
#include "core/controller_identity.h"
#include "core/controller_panel.h"
#include "core/frame_buffer.h"
#include "core/host.h"
#include "core/instance_guard.h"
#include "core/soft_timers.h"
#include "core/system_mode.h"
#include "devices/charger.h"
#include "devices/device_records.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "products/product_selection.h"
#include "radio/controller_as_product.h"
#include "radio/radio_dispatch.h"
#include "radio/radio_link.h"
#include "radio/radio_packet_log.h"
#include "radio/transfer_engine.h"
#include "storage/disk_files.h"
#include "storage/file_system.h"
#include "storage/resource_import.h"
#include "storage/storage_file.h"
#include "storage/storage_image.h"
#include "ui/draw.h"
#include "ui/page_context.h"
#include "ui/page_manager.h"
#include "ui/pages/page_set.h"
#include "ui/touch_input.h"
#include "ui/widget.h"

namespace zk {

// What the controller needs from the program that runs it.
struct ControllerServices {
  Host& host;
  InstanceGuard& instanceGuard;
  StorageFile& storageFile;
  // The data and resource folders the import reads.
  DiskFiles& diskFiles;
  // The DI-1's HID device; without one the controller has no radio interface.
  HidTransport* hidTransport = nullptr;
  // Hears every packet to and from the DI-1; null: nothing is logged.
  RadioPacketLog* radioLog = nullptr;
  // The sockets of the companion link; null: the controller has no USB
  // connection to a PC.
  LocalNetwork* localNetwork = nullptr;
  CompanionPorts companionPorts{};
};

// How ControllerInit ended. Unless the controller started, the caller stops
// without saving and runs no pass: the controller has said why in a box.
enum class StartResult : std::uint8_t {
  kStarted,
  // Another copy holds the data folder; nothing was loaded.
  kAnotherInstance,
  // The resources were to be imported and none were found: an empty
  // controller would be saved over the user's.
  kNoResourceFiles,
  // The storage file cannot be read as a file, or is damaged and could not
  // be kept aside: a save would replace it.
  kStorageUnusable,
};

// One hand controller: all of its state lives here, so tests can run many.
// The window and the headless driver drive it through the first group of
// calls. The records below them belong to the controller; the parts that
// act on them (product control, transfers, device records, the pages) are
// owned here too and wired to each other by the controller alone.
class Controller final : private ControllerPanel {
 public:
  explicit Controller(ControllerServices services);
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Start-up. The single-instance guard runs first: when another instance
  // holds the data folder it shows its message box, having loaded, imported
  // and opened nothing.
  StartResult ControllerInit();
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
  bool RadioInterfacePresent() const { return Radio && Radio->Usb.RadioInterfacePresent(); }
  // The orderly stop's save. Whatever the controller has started writing
  // (the configuration, the product list, any file in the file system) is
  // finished first, so the saved image holds either the old or the new data.
  bool SaveStorageImage();
  // Runs the main loop, without input, until no write is in flight, for at
  // most kFinishWritesMs of controller time.
  void FinishWrites();
  bool WritesInFlight() const;
  static constexpr std::uint64_t kFinishWritesMs = 10'000;

  // ---- The controller's records ----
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
  HelpRequest Help;
  LoadingNotice BeingLoaded;

  // ---- The parts that act on them ----
  ProductList Products;
  ProductControl Control;
  ProductSelection Selection;
  DeviceRecords Devices;
  // The USB connection to the companion program on the PC.
  CompanionLink Companion;
  TransferEngine Transfers{{.radio = Radio,
                            .fs = Fs,
                            .timers = Timers,
                            .systemMode = SystemMode,
                            .jobs = transferJobs_,
                            .companion = Companion,
                            .hardware = Hardware}};
  // Where reply handlers (by target kind) and incoming commands register.
  RadioDispatch RadioHandlers{addressSide_};
  // The DI-1 interface and the RF command engine, on the main loop's radio
  // timers; absent when the program gives no HID transport.
  std::optional<RadioLink> Radio;
  // What this controller answers other devices, as a product does.
  ControllerAsProduct AsProduct{{.own = OwnInfo,
                                 .configuration = Configuration,
                                 .fs = Fs,
                                 .transfers = Transfers,
                                 .systemMode = SystemMode,
                                 .currentPage = Pages.CurrentPage,
                                 .loading = BeingLoaded,
                                 .requests = remoteSide_}};

  // What every page reaches, and the pages themselves.
  PageContext Context;
  PageSet AllPages{Context};

 private:
  // What the parts below the pages ask of the screen.
  void ShowMessage(const char* text, PageId returnPage) override;
  void RequestPage(PageId page) override;
  void AskYesNo(const char* question, PageId returnPage) override;
  PanelAnswer TakeAnswer() override;

  StartResult ControllerStart();
  StartResult CheckStorageFile();
  bool PageResourcesPresent() const;
  void EnterUpdateRequired();
  void ReadHardwareDescription();
  void ReadConfiguration();
  void BuildOwnProductInfo();
  void KnobBinding();
  void UpdateScreenDraw();
  void UpdateScreenPoll();

  void ResetRadioAndProducts();
  void PurgeRepeatersAndInitRadio();
  void OpenRadioInterface();
  void RadioReceivePoll();
  void RadioNormalStep();
  void RadioOperationStep();
  void RadioFatalErrorCheck();

  // The interface identity that became the controller's radio address.
  class AddressSide final : public ControllerAddressListener {
   public:
    explicit AddressSide(Controller& c) : c_(c) {}
    void ControllerAddressChanged(std::uint32_t address) override;

   private:
    Controller& c_;
  };

  // What a change of the product list asks of the radio and the slots.
  class ProductSide final : public ProductListHooks {
   public:
    explicit ProductSide(Controller& c) : c_(c) {}
    void FreeLocomotiveSlot(ProductAddress address) override {
      c_.Control.FreeLocomotiveSlot(address);
    }
    void RebuildRepeaterRoutes(const RepeaterAddresses& repeaters) override;

   private:
    Controller& c_;
  };

  // The product-list jobs the transfer engine runs between its transfers.
  class TransferJobs final : public TransferLocalJobs {
   public:
    explicit TransferJobs(Controller& c) : c_(c) {}
    int ProductCount() const override;
    std::uint32_t ProductAddressAt(int index) const override;
    bool ProductListed(std::uint32_t address) const override {
      return c_.Products.ProductListContains(address);
    }
    TransferJobResult AppendProductStep(
        std::span<const std::uint8_t, kTransferRecordBytes> record) override;
    TransferJobResult RemoveProductStep(std::uint32_t address) override;
    TransferJobResult RemoveUserButtonsStep(std::uint32_t address) override {
      return userButtons_.RemoveStep(address);
    }
    // The selected locomotive's buttons.
    TransferJobResult StoreUserButtonsStep() override;
    bool UpdateFileLoads(int fileIndex) const override;

   private:
    Controller& c_;
    UserButtonsWriter userButtons_{c_.Fs};
    // The DCC locomotive just listed gets its default buttons next.
    bool storingDefaultButtons_ = false;
  };

  // What other controllers ask of the products this one drives.
  class RemoteSide final : public RemoteControlRequests {
   public:
    explicit RemoteSide(Controller& c) : c_(c) {}
    void ProductTakenOver(std::uint32_t productAddress) override {
      c_.Control.ReleaseControlReceived(productAddress);
      c_.Devices.ReleaseControlReceived(productAddress);
    }
    // Power supplies are not switched from here yet.
    void RemoteStopAll(std::uint8_t stopType) override {
      c_.Control.RemoteStopAll(stopType == kStopPowerOff ? kStopPowerOff : kStopZeroSpeed);
    }

   private:
    Controller& c_;
  };

  // The backlight follows the brightness slider while the knob turns.
  class BacklightSlider final : public SliderTarget {
   public:
    explicit BacklightSlider(ControllerConfiguration& configuration)
        : configuration_(configuration) {}
    void ApplySliderValue(std::uint8_t, std::int32_t value) override {
      configuration_.SetBrightness(static_cast<std::uint8_t>(value));
    }

   private:
    ControllerConfiguration& configuration_;
  };

  Host& host_;
  ControllerServices services_;
  AddressSide addressSide_{*this};
  ProductSide productSide_{*this};
  RemoteSide remoteSide_{*this};
  TransferJobs transferJobs_{*this};
  BacklightSlider backlight_{Configuration};
  BusyHold updateBusy_;
  // The question the parts below the pages asked last.
  DialogTicket panelQuestion_{};
  bool touchThisPass_ = false;
  std::int32_t* lastKnobTarget_ = nullptr;
  std::uint16_t lastKnobValue_ = 0;
};

}  // namespace zk
