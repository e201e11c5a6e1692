#include "controller/controller.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/bytes.h"
#include "ui/resource_check.h"

namespace zk {

namespace {

// Tells the parts' questions from the pages' own.
constexpr std::uint8_t kPanelQuestionTag = 0xFF;

constexpr const char* kHardwareFile = "ZK-2 Hardware Description";
constexpr const char* kConfigurationFile = "ZK-2 Configuration";
constexpr const char* kSecondInstanceText =
    "Only one instance of this program is allowed to run at a time - Program already running!";

// Without all of these the pages cannot be shown; only an update helps.
constexpr std::array<const char*, 5> kRequiredLayouts = {"KE PageMain", "KE PageStart", "KE Common",
                                                         "KE PageTools", "KE PageSoftwareUpdate1"};

// The update-required screen: a band to touch, its label and two bars.
constexpr Widget kUpdateBand{.x = 0, .y = 50, .width = 320, .height = 100};
constexpr Widget kUpdateLabel{
    .x = 10, .y = 60, .width = 200, .height = 24, .foreground = 0xFFFF, .background = 0xF800};
constexpr std::array<Widget, 2> kUpdateBars = {Widget{.x = 60,
                                                      .y = 170,
                                                      .width = 200,
                                                      .height = 10,
                                                      .maximum = 100,
                                                      .foreground = 0xF800,
                                                      .background = 0x7BCF},
                                               Widget{.x = 60,
                                                      .y = 190,
                                                      .width = 200,
                                                      .height = 10,
                                                      .maximum = 200,
                                                      .foreground = 0xF800,
                                                      .background = 0x7BCF}};

// The pages of the locomotive group, and the dialogs they open, that hold
// nothing of their own to undo: home from them lets the selected locomotive
// go, or only takes it off the knob while it asks to stay selected.
constexpr std::array<std::uint32_t, 16> kLocomotiveGroupPages = {
    kPageControlLocomotive,      kPageLocomotiveInformation,
    kPageLocomotiveSetup,        kPageInformation,
    kPageKeyboardNumeric,        kPageKeyboardAlphaNumeric,
    kPageLocomotiveButtonSetup,  kPageLocomotiveSetupAdvanced1,
    kPageViewLinkedLocomotives,  kPageLocomotiveSetupAdvanced2,
    kPageLocoSetupAdvancedSound, kPageLocoSetupAutoMotorCurrent,
    kPageLocoSetupDccAnalog,     kPageLocoSetupSpeedTable,
    kPageKnobSelectList,         kPageLocoSetupQvm};

// Reads the first bytes of a file's data; bytes past its end read as 0xFF.
bool ReadFileData(const FileSystem& fs, const char* name, std::span<std::uint8_t> out) {
  const int index = fs.FsFindFile(name);
  if (index < 0) return false;
  fs.FsReadFile(index, static_cast<std::uint32_t>(fs.FsHeaderLength(index)), out);
  return true;
}

}  // namespace

Controller::Controller(ControllerServices services)
    : Storage(services.storageFile),
      Fs(Storage),
      Draw(Frame, Fs),
      Ui(Draw),
      Import(Fs, services.diskFiles, services.host),
      BatteryLevel(Ui.BatteryLevel),
      OperationBusy(Ui.OperationBusy),
      Products(Fs, productSide_),
      Control({.radio = Radio,
               .products = Products,
               .panel = *this,
               .timers = Timers,
               .knobTarget = KnobTarget,
               .knobValue = KnobValue,
               .requestedPage = Pages.RequestedPage}),
      Devices({.radio = Radio, .products = Products, .panel = *this, .control = Control}),
      Companion(services.localNetwork, services.companionPorts),
      Context{.Draw = Draw,
              .Ui = Ui,
              .Pages = Pages,
              .Dialogs = AllPages.Dialogs,
              .Touch = Touch,
              .KnobValue = KnobValue,
              .KnobTarget = KnobTarget,
              .OperationBusy = OperationBusy,
              .Timers = Timers,
              .Fs = Fs,
              .Help = Help,
              .Configuration = Configuration,
              .Calibration = Calibration,
              .Hardware = Hardware,
              .Products = Products,
              .Control = Control,
              .Selection = Selection,
              .Devices = Devices,
              .Transfers = Transfers,
              .BeingLoaded = BeingLoaded,
              .Charger = Charger},
      host_(services.host),
      services_(services) {
  if (services.hidTransport != nullptr) {
    Radio.emplace(*services.hidTransport, host_, RadioHandlers, Timers);
    Radio->Usb.SetPacketLog(services.radioLog);
  }
  RadioHandlers.Replies.Register(kRfLocomotive, Control);
  RadioHandlers.Replies.Register(kRfPowerSupply, Devices.PowerSupply);
  RadioHandlers.Replies.Register(kRfAccessory, Devices.Accessory);
  RadioHandlers.Replies.Register(kRfCommandStation, Devices.DccStation);
  AsProduct.Register(RadioHandlers.Incoming);
  // Slider kinds whose value a part applies live; any other kind is read by
  // the page that asked when it is back.
  AllPages.Dialogs.SetSliderTarget(kSliderBacklight, backlight_);
  for (std::uint8_t kind : {kSliderStartSpeed, kSliderTopSpeed, kSliderSpeedTablePoint}) {
    AllPages.Dialogs.SetSliderTarget(kind, Control);
  }
}

StartResult Controller::ControllerInit() {
  // Before anything is read or opened: a second copy must leave the storage
  // file, the upload folder and the radio interface to the first one.
  if (!services_.instanceGuard.Acquire()) {
    host_.ShowMessageBox("Message", kSecondInstanceText);
    return StartResult::kAnotherInstance;
  }
  Timers.Reset();
  BatteryLevel = 100;
  Charger = ChargerStatus{};
  SystemMode = kModeNormal;
  Pages.RequestedPage = kPageStart;
  ResetRadioAndProducts();
  return ControllerStart();
}

StartResult Controller::ControllerStart() {
  Storage.LoadStorageImage();
  Fs.FsMount();
  Fs.FsServiceUntilIdle();
  if (const StartResult storage = CheckStorageFile(); storage != StartResult::kStarted) {
    return storage;
  }
  Import.StartupImport();
  if (Import.ResourcesMissing()) return StartResult::kNoResourceFiles;
  ReadHardwareDescription();
  const bool updateRequired = !PageResourcesPresent();
  if (updateRequired) EnterUpdateRequired();
  ReadConfiguration();
  PurgeRepeatersAndInitRadio();
  BuildOwnProductInfo();
  OpenRadioInterface();
  Transfers.StartCompanionLink();
  if (!updateRequired) Products.ProductListEnsureFile();
  Devices.PickDccCommandStation();
  return StartResult::kStarted;
}

// A short file, or a whole one without a usable file table, holds the
// user's data in a form this start cannot use: it is kept aside and the
// controller starts as on a first run, resources imported again, so that
// neither an empty controller nor the next save takes it.
StartResult Controller::CheckStorageFile() {
  if (Storage.StorageRefused) {
    host_.ShowMessageBox("Message", "ERROR - Storage File cannot be read!");
    return StartResult::kStorageUnusable;
  }
  if (!Storage.StorageDamaged && !(Storage.StorageFromFile && !Fs.FsMountFoundTable())) {
    return StartResult::kStarted;
  }
  std::array<char, 256> kept{};
  if (!services_.storageFile.KeepAside(kept)) {
    host_.ShowMessageBox("Message", "ERROR - Storage File damaged and cannot be kept aside!");
    return StartResult::kStorageUnusable;
  }
  std::array<char, 320> text{};
  std::snprintf(text.data(), text.size(), "ERROR - Storage File damaged! Kept as %s", kept.data());
  host_.ShowMessageBox("Message", text.data());
  Storage.StartErased();
  Fs.FsRemount();
  return StartResult::kStarted;
}

void Controller::ReadHardwareDescription() {
  std::array<std::uint8_t, HardwareDescription::kBytes> bytes{};
  if (ReadFileData(Fs, kHardwareFile, bytes)) {
    Hardware.Parse(bytes);
  } else {
    Hardware.Set(4, "PC", "1.00");
  }
}

bool Controller::PageResourcesPresent() const {
  for (const char* name : kRequiredLayouts) {
    if (Fs.FsFindFile(name) < 0) return false;
  }
  return true;
}

void Controller::EnterUpdateRequired() {
  Hardware.Set(4, "NOT SET", "0");
  Update = UpdateScreen{};
  UpdateScreenDraw();
  Transfers.UseCompanionLinkForTransfers();
  SystemMode = kModeUpdateRequired;
}

void Controller::ReadConfiguration() {
  std::array<std::uint8_t, ControllerConfiguration::kBytes> bytes{};
  if (ReadFileData(Fs, kConfigurationFile, bytes)) {
    Configuration.Read(bytes);
  } else {
    Configuration.ApplyDefaults();
    Calibration = CalibrationRecord{};
  }
}

void Controller::BuildOwnProductInfo() {
  OwnProductInfo& own = OwnInfo;
  own.record.fill(0);
  PutU32(own.record, 0, Hardware.address);
  own.record[4] = OwnProductInfo::kKindController;
  const auto put = [&](std::size_t at, std::size_t field, const char* text) {
    CopyText(std::span(reinterpret_cast<char*>(&own.record[at]), field), text);
  };
  put(5, 32, kModelName);
  put(37, 32, Configuration.Name());
  put(69, 32, "DA-1");
  put(101, 13, Configuration.Password());
  own.record[114] = 0;
  CopyText(own.softwarePart, kSoftwarePart);
  CopyText(own.softwareVersion, kSoftwareVersion);
  CopyText(own.serial, Hardware.serial.data());
  CopyText(own.hardwareVersion, Hardware.hardwareVersion.data());
}

bool Controller::SaveStorageImage() {
  FinishWrites();
  const bool saved = Storage.SaveStorageImage();
  // Uploads imported into this image are safe on disk only now.
  if (saved) Import.StorageSaved();
  return saved;
}

void Controller::FinishWrites() {
  const std::uint64_t end = Clock.Milliseconds() + kFinishWritesMs;
  while (WritesInFlight() && Clock.Milliseconds() < end) MainLoopPass();
}

// A save in progress holds OperationBusy until its last step.
bool Controller::WritesInFlight() const {
  return OperationBusy != 0 || Products.ProductListBusy() || Fs.FsChangePending();
}

void Controller::GoHome() {
  if (OperationBusy != 0) return;
  if (SystemMode != kModeNormal && Pages.RequestedPage == kPageCharging) return;
  // The page being left sees where the user goes, so that leaving the
  // locomotive pages for home lets the selected locomotive go.
  Pages.RequestedPage = kPageMain;
  if (Page* page = Pages.Find(Pages.CurrentPage)) page->PageLeave();
  if (std::ranges::find(kLocomotiveGroupPages, Pages.CurrentPage) != kLocomotiveGroupPages.end()) {
    Control.LeaveLocomotivePages();
  }
}

void Controller::ShowMessage(const char* text, PageId returnPage) {
  AllPages.Dialogs.Message(text, returnPage);
}

void Controller::RequestPage(PageId page) {
  Pages.RequestedPage = page;
}

void Controller::AskYesNo(const char* question, PageId returnPage) {
  panelQuestion_ = DialogTicket{returnPage, kPanelQuestionTag};
  AllPages.Dialogs.Ask(panelQuestion_, question, "Yes", "No");
}

PanelAnswer Controller::TakeAnswer() {
  const DialogResult result = AllPages.Dialogs.Take(panelQuestion_);
  if (!result.Accepted()) return PanelAnswer::None;
  return (result.answer & kAnswerFirstChosen) != 0 ? PanelAnswer::Yes : PanelAnswer::No;
}

void Controller::UpdateScreenDraw() {
  Draw.SetCurrentColour(0xFFFF);
  Draw.FillRect(0, 0, FrameBuffer::kWidth, FrameBuffer::kHeight);
  Ui.FillWidget(kUpdateBand, 0xF800);
  Ui.DrawLabel(kUpdateLabel, "Start");
}

void Controller::UpdateScreenPoll() {
  UpdateScreen& u = Update;
  if (u.running) Transfers.UpdateTransferStep(u);
  if (touchThisPass_ && Touch.TouchState == 0 &&
      Widgets::WidgetHit(&kUpdateBand, Touch.TouchX, Touch.TouchY) && !u.running) {
    u.running = true;
    u.result = UpdateScreen::Result::None;
    updateBusy_ = BusyHold(OperationBusy);
    Transfers.StartControllerUpdate(u);
  }
  for (std::size_t i = 0; i < u.progress.size(); ++i) {
    if (u.progress[i] == u.shown[i]) continue;
    u.shown[i] = u.progress[i];
    Ui.DrawBar(kUpdateBars[i], u.progress[i]);
  }
  switch (u.result) {
    case UpdateScreen::Result::None:
      break;
    case UpdateScreen::Result::Complete:
      u.running = false;
      u.result = UpdateScreen::Result::None;
      updateBusy_.Release();
      SystemMode = kModeNormal;
      break;
    case UpdateScreen::Result::Failed:
      // Stay in this mode so that "Start" can be touched again.
      u.running = false;
      u.result = UpdateScreen::Result::None;
      updateBusy_.Release();
      break;
  }
}

// The radio and product parts at their points of the start and the pass.
void Controller::ResetRadioAndProducts() {
  if (Radio) Radio->Engine.Reset();
  Products.LastSelectedProductsClear();
}

void Controller::PurgeRepeatersAndInitRadio() {
  for (std::size_t i = 0; i < Products.RepeaterList.size(); ++i) {
    Products.RepeaterList[i] = Configuration.Repeater(i);
  }
  Products.RepeaterListPurge();
  if (Radio) Radio->Engine.RfBuildRouteTable(Products.RepeaterList);
}

// Until the interface answers, the hardware description's address is ours;
// its identity replaces it through ControllerAddressChanged.
void Controller::OpenRadioInterface() {
  if (!Radio) return;
  Radio->Usb.SetControllerAddress(Hardware.address);
  Radio->Start();
}

void Controller::RadioReceivePoll() {
  if (Radio) Radio->Usb.UsbReadData(Clock.Milliseconds());
}

void Controller::RadioNormalStep() {
  if (Radio) {
    Radio->Engine.RfConstantUpdatePoll();
    Radio->Engine.RfEnginePoll();
  }
  if (Products.ProductListBusy()) Products.ProductListUpdateStep();
}

void Controller::RadioOperationStep() {
  if (Radio) Radio->Engine.RfEnginePoll();
  Transfers.TransferPoll();
}

// A broken command table stops the radio for the rest of the run; the
// message page stays up, returning to itself.
void Controller::RadioFatalErrorCheck() {
  if (!Radio) return;
  const char* text = Radio->Engine.TakeFatalError();
  if (text == nullptr) return;
  ShowMessage(text, kPageInformation);
  SystemMode = kModeHalted;
}

void Controller::AddressSide::ControllerAddressChanged(std::uint32_t address) {
  c_.Hardware.address = address;
  PutU32(c_.OwnInfo.record, 0, address);
}

void Controller::ProductSide::RebuildRepeaterRoutes(const RepeaterAddresses& repeaters) {
  if (c_.Radio) c_.Radio->Engine.RfBuildRouteTable(repeaters);
}

int Controller::TransferJobs::ProductCount() const {
  if (c_.Fs.FsFindFile(ProductList::kFileName) < 0) return -1;
  return c_.Products.ProductListCount();
}

std::uint32_t Controller::TransferJobs::ProductAddressAt(int index) const {
  ProductRecord record;
  return c_.Products.ProductListReadRecord(index, record) ? record.Address : 0;
}

namespace {

TransferJobResult JobResult(ProductListStepResult result) {
  switch (result) {
    case ProductListStepResult::Running:
      return TransferJobResult::Running;
    case ProductListStepResult::Done:
      return TransferJobResult::Done;
    case ProductListStepResult::Failed:
      return TransferJobResult::Failed;
  }
  return TransferJobResult::Failed;
}

}  // namespace

// A DCC locomotive cannot tell its buttons as a radio locomotive does: once
// listed it gets the default buttons in the file, under the version a
// station reports for a locomotive whose buttons it does not keep.
TransferJobResult Controller::TransferJobs::AppendProductStep(
    std::span<const std::uint8_t, kTransferRecordBytes> record) {
  constexpr std::uint16_t kDccButtonSetupVersion = 0;
  const ProductRecord product = ProductRecord::FromBytes(record);
  if (!storingDefaultButtons_) {
    const TransferJobResult listed = JobResult(c_.Products.ProductListAppendStep(product));
    if (listed != TransferJobResult::Done) return listed;
    // The first station listed is the one DCC locomotives are added and
    // driven through, as it would be from the next start on.
    if (product.Kind == PRODUCT_DCC_COMMAND_STATION && !c_.Devices.DccCommandStationKnown()) {
      c_.Devices.PickDccCommandStation();
    }
    if (product.Kind != PRODUCT_DCC_LOCOMOTIVE) return listed;
    storingDefaultButtons_ = true;
  }
  const TransferJobResult stored =
      userButtons_.StoreStep(product.Address, kDccButtonSetupVersion, DefaultButtonDefinitions());
  if (stored != TransferJobResult::Running) storingDefaultButtons_ = false;
  return stored;
}

TransferJobResult Controller::TransferJobs::RemoveProductStep(std::uint32_t address) {
  return JobResult(c_.Products.ProductListRemoveStep(address));
}

TransferJobResult Controller::TransferJobs::StoreUserButtonsStep() {
  const LocomotiveSlot* selected = c_.Control.SelectedLocomotive;
  if (selected == nullptr) return TransferJobResult::Done;
  return userButtons_.StoreStep(selected->SlotAddress, c_.Control.ButtonSetupVersion,
                                c_.Control.ButtonDefinitions);
}

bool Controller::TransferJobs::UpdateFileLoads(int fileIndex) const {
  const FileSystem& fs = c_.Fs;
  std::array<char, 32> name{};
  if (fs.FsGetHeaderField(fileIndex, 0, name) == 0) return true;
  return ResourceLoads(ResourceKindOf(name.data()), fs.FsFileLength(fileIndex),
                       [&](std::uint64_t at, std::span<std::uint8_t> out) {
                         fs.FsReadFile(fileIndex, static_cast<std::uint32_t>(at), out);
                       });
}

}  // namespace zk
