#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/controller_panel.h"
#include "devices/basic_setup.h"
#include "devices/device_radio.h"
#include "products/product_list.h"
#include "radio/radio_link.h"
#include "radio/reply_router.h"
#include "radio/rf_command_set.h"

namespace zk {

inline constexpr std::size_t kAccessoryOutputs = 4;
inline constexpr std::size_t kOutputNameField = 12;  // 11 characters and the NUL

// ControlFlags bits of the accessory-type product under control.
inline constexpr std::uint16_t kAccessoryStoreRefused = 0x0001;
inline constexpr std::uint16_t kAccessoryBusy = 0x0002;
inline constexpr std::uint16_t kAccessoryBadPassword = 0x0004;
inline constexpr std::uint16_t kAccessoryControlGranted = 0x0008;
inline constexpr std::uint16_t kAccessoryOutputsKnown = 0x0010;
inline constexpr std::uint16_t kAccessoryPushState = 0x0020;
// A turnout or accessory control page is in use.
inline constexpr std::uint16_t kAccessoryPageInUse = 0x0040;

// Marks of AccessoryDataReply and the accessory screen items.
inline constexpr std::uint16_t kAccessoryNameArrived = 0x0001;
inline constexpr std::uint16_t kAccessoryDataArrived = 0x0002;
inline constexpr std::uint16_t kAccessoryOutputWordArrived = 0x0004;

// Configuration items of an accessory module or turnout controller.
enum AccessoryItem : std::uint8_t {
  kAccessoryItemName = 0,
  kAccessoryItemPicture = 1,
  kAccessoryItemPassword = 2,
  kAccessoryItemStyles = 3,
  kAccessoryItemOutputNames = 4,
  kAccessoryItemTurnoutType = 5,
  kAccessoryItemOptions = 6,
  kAccessoryItemActivationTime = 7,
  kAccessoryItemPowerUpTime = 8,
  kAccessoryItemVolume = 10,
  kAccessoryItemScreen = 100,
};

// Options bit 0: the product reports a thrown output's position itself, so
// the controller does not show it as moving.
inline constexpr std::uint16_t kAccessoryOptionKeepPosition = 0x0001;

// The accessory module or turnout controller under control, as its replies
// leave it.
struct AccessoryState {
  ProductAddress Address = 0;
  std::uint8_t Route = 0;
  std::uint8_t StatusPollActive = 0;
  std::uint8_t ControlHandle = 0;
  std::uint8_t Responding = 1;
  std::uint16_t ControlFlags = 0;
  std::uint8_t WantedOutputs = 0;  // bit n: output n + 1 thrown
  std::uint16_t FaultWord = 0;
  // Two bits per output, output 1 lowest: 0 moving or unknown, 1 and 2 the
  // end positions, 3 not used.
  std::uint8_t OutputStates = 0;
  std::array<char, 32> ProductName{};
  std::array<char, 32> PictureName{};  // configuration item 1
  std::array<char, 13> Password{};
  std::array<std::uint8_t, kAccessoryOutputs> OutputStyles{};
  std::array<std::array<char, kOutputNameField>, kAccessoryOutputs> OutputNames{};
  std::uint8_t TurnoutType = 0;
  std::uint16_t Options = 0;
  std::uint16_t ActivationTime = 2000;  // ms
  std::uint16_t PowerUpTime = 500;      // ms
  std::uint8_t MasterVolume = 0;        // percent, 20..100
  std::uint8_t StoreStatus = 0;

  // What the accessory setup page reads: the volume as the product gave it,
  // its written mark and the product's store status.
  std::uint8_t SetupVolume = 0;
  std::uint8_t SetupWritten = 0;
  std::uint8_t SetupStoreStatus = 0;

  // The last file name or file list the product returned, the screen file
  // it names and the output word of its screen buttons, with their marks.
  std::array<char, 32> AccessoryDataReply{};
  std::array<char, 32> ScreenFileName{};
  std::uint16_t OutputWord = 0;
  std::uint16_t DataMarks = 0;

  // The position of output n (0..3).
  std::uint8_t Position(std::size_t n) const {
    return static_cast<std::uint8_t>((OutputStates >> (2 * n)) & 3u);
  }
};

// The text of a fault word: the lowest set bit that has a text, then "+"
// when more than one bit is set; "OK - No Faults" when none is.
void AccessoryFaultText(std::uint16_t faultWord, std::span<char> out);

// The accessory module or turnout controller under control: taking control
// of it, the status request, the commands that throw its outputs, and the
// reply handler of the commands sent to it (target kind 4), which fills
// AccessoryState.
class AccessoryControl final : public ReplyHandler, public ProductSettingsLink {
 public:
  AccessoryControl(std::optional<RadioLink>& radio, ControllerPanel& panel, ProductInfo& info)
      : radio_(radio), panel_(panel), info_(info) {}

  // The product chosen on the selection page: its record becomes the one
  // under control, and control is taken with its password.
  void Select(const ProductRecord& record);
  void RfAccessoryTakeControl();
  // The constant PING that keeps the status coming, registered once.
  void RegisterStatusRequest();
  void RemoveStatusRequest();
  // The control page's output touch: output n (0..3) is thrown the other way.
  void ThrowOutput(std::size_t n);
  void SendOutputs();

  // The accessory screen: its file name and the output word, asked afresh
  // (their arrival marks cleared), and the output word sent. Every change of
  // the word is sent, so that a press and its release both reach the module.
  void ReadScreen();
  void SendOutputWord(std::uint16_t word);

  // The setup pages: ask the product for an item, or send it what the
  // record now holds. A newer request for an item replaces a queued one.
  void ReadConfiguration(AccessoryItem item);
  void WriteConfiguration(AccessoryItem item);
  // Data item 0 (sound), 1 (light effect) or 2 (picture): the file ids into
  // AccessoryDataReply with kAccessoryDataArrived. A file's name comes the
  // same way with kAccessoryNameArrived (RequestFileName below).
  void RequestFileList(std::uint8_t item);

  // The basic setup page's link (kind 4).
  void ReadSetting(std::uint8_t item) override {
    ReadConfiguration(static_cast<AccessoryItem>(item));
  }
  void WriteSetting(std::uint8_t item) override {
    WriteConfiguration(static_cast<AccessoryItem>(item));
  }
  void WriteVolume(std::uint8_t percent) override;
  std::uint8_t SettingsVolume() const override { return State.SetupVolume; }
  std::uint8_t& SettingsWritten() override { return State.SetupWritten; }
  std::uint8_t SettingsStoreStatus() const override { return State.SetupStoreStatus; }
  void LeaveSettings() override;
  void RequestPictureList() override;
  // The name of file `fileIndex`, into AccessoryDataReply with kAccessoryNameArrived.
  void RequestFileName(std::uint8_t fileIndex) override;
  std::span<const std::uint8_t> TakePictureList() override;
  const char* TakeFileName() override;
  // The program and hardware names and revisions, into ProductInfo.
  void RequestProductInformation();

  // A save of the product's settings: the first request, then its status
  // asked again and again until the product has stored them. `busy` is held
  // until EndSave, which also ends the asking.
  void HoldBusy(std::uint8_t& busy) override;
  void StartSave(std::uint8_t& busy) override;
  void StopSaveStatus() override;
  void EndSave() override;

  // ---- The reply handler of kind 4 ----
  void RfReply(const RfCommandSlot& command) override;
  RfRouteBytes RfTargetRoutes(std::uint8_t productIndex) override;
  void RfMarkNotResponding(std::uint32_t address) override;
  void RfClearPingRegistrations() override { State.StatusPollActive = 0; }

  // Another controller took this product.
  void ReleaseControlReceived(ProductAddress address);

  AccessoryState State;

 private:
  int Queue(std::uint8_t command, std::span<const std::uint8_t> data, bool replace, int key);
  void PingReply(const RfDataReader& data, bool ack);
  void TakeControlReply(const RfDataReader& data, bool ack);
  void ConfigurationReply(const RfDataReader& data);
  void SaveReply(const RfDataReader& data, bool ack, std::span<const std::uint8_t> raw);
  void DataReply(const RfDataReader& data);
  void ControlTakenAway();

  std::optional<RadioLink>& radio_;
  ControllerPanel& panel_;
  ProductInfo& info_;
  SettingsStore store_{radio_};
};

}  // namespace zk
