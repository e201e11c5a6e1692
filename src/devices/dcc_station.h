#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/controller_panel.h"
#include "devices/basic_setup.h"
#include "devices/device_radio.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "radio/radio_link.h"
#include "radio/reply_router.h"
#include "radio/rf_command_set.h"

namespace zk {

// DccStationState ControlFlags bits.
inline constexpr std::uint16_t kDccStoreRefused = 0x01;
inline constexpr std::uint16_t kDccStorageBusy = 0x02;
inline constexpr std::uint16_t kDccBadPassword = 0x04;
inline constexpr std::uint16_t kDccControlGranted = 0x08;

// The DCC command station in use, as its replies leave it.
struct DccStationState {
  ProductAddress Address = 0;
  std::uint8_t Route = 0;
  std::uint8_t RouteRotation = 0;
  std::uint8_t OutputOn = 0;
  std::uint8_t StatusPollActive = 0;
  std::uint8_t ControlHandle = 0;
  std::uint8_t RetakePending = 0;
  std::uint8_t Responding = 1;
  std::uint16_t ControlFlags = 0;
  std::array<char, 13> RetakePassword{};
  std::uint16_t FaultWord = 0;
  std::uint16_t LevelReading = 0;
  std::uint16_t PercentReading = 0;
  std::array<char, 32> ProductName{};
  std::array<char, 32> Item1Text{};
  std::array<char, 13> Password{};
  std::array<char, 32> PictureFile{};
  std::uint8_t OutputChanged = 0;
  // The basic setup page's marks: a configuration item was written, and how
  // the last store went.
  std::uint8_t ConfigurationWritten = 0;
  std::uint8_t StoreStatus = 0;
};

// The DCC command station's record and its reply handler (target kind 6).
// Product control drives DCC locomotives through the station under control;
// the station's answers about them go back to the locomotive slots. The
// basic setup page renames the station and changes its password through it.
class DccCommandStation final : public ReplyHandler,
                                public DccStationLink,
                                public ProductSettingsLink {
 public:
  struct Wiring {
    std::optional<RadioLink>& radio;
    const ProductList& products;
    ControllerPanel& panel;
    ProductControl& control;
    ProductInfo& info;
  };

  explicit DccCommandStation(Wiring wiring);
  DccCommandStation(const DccCommandStation&) = delete;
  DccCommandStation& operator=(const DccCommandStation&) = delete;

  // At start-up the first station of the product list is the one in use,
  // without a word to it.
  void PickFirst();
  // Chosen on the selection page: the record's station, its state reset, is
  // taken under control; the status request of the one before goes with it.
  void Choose(const ProductRecord& record);
  // TAKE_CONTROL with the retake password.
  void TakeControl();
  // The constant PING that brings the station's faults and readings, kept
  // while its pages are shown.
  void RegisterStatusRequest();
  void RemoveStatusRequest();
  // Program and hardware names and revisions, into ProductInfo.
  void RequestProductInformation();
  // The station pages were left: they no longer watch the station. DCC
  // locomotives are still driven through it.
  void Leave() { current_ = false; }
  bool Current() const { return current_; }
  // A station was picked or chosen since start-up.
  bool Known() const { return State.Address != 0; }

  // The basic setup page's link (kind 6): configuration items 0 (name), 1
  // (the item-1 text) and 2 (the password the station is taken with). The
  // station has no master volume and offers no picture choice, so its
  // target never asks for them.
  void ReadSetting(std::uint8_t item) override;
  void WriteSetting(std::uint8_t item) override;
  void WriteVolume(std::uint8_t) override {}
  std::uint8_t SettingsVolume() const override { return 0; }
  std::uint8_t& SettingsWritten() override { return State.ConfigurationWritten; }
  std::uint8_t SettingsStoreStatus() const override { return State.StoreStatus; }
  void LeaveSettings() override;
  void RequestPictureList() override {}
  void RequestFileName(std::uint8_t) override {}
  std::span<const std::uint8_t> TakePictureList() override { return {}; }
  const char* TakeFileName() override { return nullptr; }

  // A save of the station's settings: the first request, then its status
  // asked again and again until the station has stored them. `busy` is held
  // until EndSave, which also ends the asking.
  void HoldBusy(std::uint8_t& busy) override { store_.Hold(busy); }
  void StartSave(std::uint8_t& busy) override;
  void StopSaveStatus() override { store_.StopStatus(); }
  void EndSave() override { store_.End(); }

  // Another controller took the station.
  void ReleaseControlReceived(ProductAddress address);

  // DccStationLink: the station picked at start-up or chosen last carries
  // the DCC locomotives, whether or not its own pages are shown.
  bool DccStationUnderControl() const override { return Known(); }
  ProductAddress DccStationAddress() const override { return State.Address; }
  std::uint8_t DccStationRoute() const override { return State.Route; }

  // ReplyHandler.
  void RfReply(const RfCommandSlot& command) override;
  RfRouteBytes RfTargetRoutes(std::uint8_t productIndex) override;
  void RfMarkNotResponding(std::uint32_t address) override;
  void RfClearPingRegistrations() override { State.StatusPollActive = 0; }

  DccStationState State;

 private:
  static constexpr int kNoKey = -1;
  // A replacing command with a key replaces only the queued one of that key.
  void Queue(std::uint8_t command, std::span<const std::uint8_t> data, bool replace,
             int key = kNoKey);
  void TakeControlAccepted(std::span<const std::uint8_t> data);
  void ConfigurationReply(std::span<const std::uint8_t> data);
  void DataReply(std::span<const std::uint8_t> data);
  void Reset(const ProductRecord& record);
  void ControlTakenAway();

  std::optional<RadioLink>& radio_;
  const ProductList& products_;
  ControllerPanel& panel_;
  ProductControl& control_;
  ProductInfo& info_;
  bool current_ = false;
  SettingsStore store_{radio_};
};

}  // namespace zk
