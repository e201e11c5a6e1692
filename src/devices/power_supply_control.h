#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/controller_panel.h"
#include "devices/device_radio.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "radio/radio_link.h"
#include "radio/reply_router.h"
#include "radio/rf_command_set.h"

namespace zk {

// ControlFlags bits of the power supply under control.
inline constexpr std::uint16_t kPowerStoreRefused = 0x01;
inline constexpr std::uint16_t kPowerStorageBusy = 0x02;
inline constexpr std::uint16_t kPowerBadPassword = 0x04;
inline constexpr std::uint16_t kPowerControlGranted = 0x08;

// The power supply under control, as its replies leave it.
struct PowerSupplyState {
  ProductAddress Address = 0;
  std::uint8_t Route = 0;
  std::uint8_t RouteRotation = 0;
  std::uint8_t OutputOn = 0;
  std::uint8_t OutputFlag2 = 0;
  std::uint8_t StatusPollActive = 0;
  std::uint8_t ControlHandle = 0;
  // The supply lost us: the next take-control answer restores its output.
  std::uint8_t RetakePending = 0;
  std::uint8_t Responding = 1;
  std::uint16_t ControlFlags = 0;
  std::array<char, 13> RetakePassword{};
  std::array<char, 32> PictureFile{};
  std::uint16_t FaultWord = 0;
  std::uint16_t LevelReading = 0;
  std::uint16_t PercentReading = 0;
  std::array<char, 32> ProductName{};
  std::array<char, 32> Item1Text{};
  std::uint8_t OptionByte = 0;
  std::array<char, 13> Password{};
  std::uint8_t StoreStatus = 0;
  // OutputOn was set from outside the control page.
  std::uint8_t OutputChanged = 0;
};

// Configuration items of a power supply.
enum PowerSupplyItem : std::uint8_t {
  kPowerItemName = 0,
  kPowerItemText = 1,
  kPowerItemPassword = 2,
  kPowerItemOption = 3,
};

// The text of the lowest set fault bit 0..6; "OK - No Faults" when none is
// set, empty when only bits without a text are.
const char* PowerSupplyFaultText(std::uint16_t faultWord);
// The help topic of that fault; null when only bits without a text are set.
const char* PowerSupplyFaultTopic(std::uint16_t faultWord);

// The power supply under control: taking control of it, the status request,
// its output switch, and the reply handler of the commands sent to it
// (target kind 2), which fills PowerSupplyState.
class PowerSupplyControl final : public ReplyHandler, public PowerSupplySwitch {
 public:
  PowerSupplyControl(std::optional<RadioLink>& radio, ControllerPanel& panel, ProductInfo& info)
      : radio_(radio), panel_(panel), info_(info) {}

  // The power supply chosen on the selection page: it becomes the current
  // one, and control is taken with its password.
  void Select(const ProductRecord& record);
  void TakeControl();
  // The control page's poll: the constant PING, registered once.
  void RegisterStatusRequest();
  void RemoveStatusRequest();
  void SwitchOutput(bool on);
  void ReadConfiguration(PowerSupplyItem item);
  // The item as State holds it.
  void WriteConfiguration(PowerSupplyItem item);
  // Page 2 of its product information, into ProductInfo.
  void RequestProductInformation();
  // Has the supply store its settings, then asks for the store status again
  // and again until it is done. `busy` is held until EndSave, which also
  // ends the asking.
  void StartSave(std::uint8_t& busy);
  void StopSaveStatus();
  void EndSave();

  // ---- A power-off stop all ----
  void StopTakeControl(const ProductRecord& record) override { Select(record); }
  bool StopControlGranted() const override {
    return (State.ControlFlags & kPowerControlGranted) != 0;
  }
  void StopSwitchOff() override { SwitchOutput(false); }

  // ---- The reply handler of kind 2 ----
  void RfReply(const RfCommandSlot& command) override;
  RfRouteBytes RfTargetRoutes(std::uint8_t productIndex) override;
  void RfMarkNotResponding(std::uint32_t address) override;
  void RfClearPingRegistrations() override { State.StatusPollActive = 0; }

  // Another controller took this power supply.
  void ReleaseControlReceived(ProductAddress address);

  PowerSupplyState State;
  // Null while no power supply is under control.
  PowerSupplyState* CurrentPowerSupply = nullptr;

 private:
  int Queue(std::uint8_t command, std::span<const std::uint8_t> data, bool replace, bool matchKey,
            int key);
  void PingReply(const RfDataReader& data, bool ack);
  void TakeControlReply(const RfDataReader& data, bool ack);
  void ConfigurationReply(const RfDataReader& data);
  void ControlTakenAway();

  std::optional<RadioLink>& radio_;
  ControllerPanel& panel_;
  ProductInfo& info_;
  SettingsStore store_{radio_};
};

}  // namespace zk
