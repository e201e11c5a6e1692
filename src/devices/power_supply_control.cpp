/*
 * Drives the power supply chosen on the selection page. Select resets State and takes control with
 * the record's password. After that, output switches, configuration reads and writes, and saves
 * are queued through the radio engine, and RfReply folds each reply from the supply's address back
 * into State. Every write carries the handle from the take-control reply, so one sent before the
 * grant carries 0. A reset NAK to the PING leads to a retake that restores the saved output.
 * Losing control stops the PING, ends any save and shows a message.
 */
#include "devices/power_supply_control.h"

#include <algorithm>

#include "devices/device_radio.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

// Indexed by fault bit, bit 0 first and bit 6 last. kFaultTopics must keep the same length and
// order.
constexpr std::array<const char*, 7> kFaultTexts{
    "Power Up No Voltage", "Over Temperature",      "Output Shorted", "Over Current",
    "Over Voltage",        "Hardware Over Voltage", "File Error"};
constexpr std::array<const char*, 7> kFaultTopics{
    "FaultEBX-75PowerUpNoVoltage", "FaultEBX-75OverTemperature", "FaultEBX-75OutputShorted",
    "FaultEBX-75OverCurrent",      "FaultEBX-75OverVoltage",     "FaultEBX-75HardwareOvervoltage",
    "FaultEBX-75FileError"};

// Item numbers for SET_DATA and GET_DATA. The set and get values overlap because they go with
// different commands.
enum PowerSupplyDataItem : std::uint8_t {
  kSetState = 0,   // [v]: 1 output on, + 2 the second flag
  kSetOutput = 1,  // [1 on, 0 off]
  kGetLevel = 0,
  kGetPercent = 1,
};

}  // namespace

// The lowest set bit wins: a fault word of 0x0C (bits 2 and 3) gives "Output Shorted".
const char* PowerSupplyFaultText(std::uint16_t faultWord) {
  if (faultWord == 0) return "OK - No Faults";
  for (std::size_t bit = 0; bit < kFaultTexts.size(); ++bit) {
    if ((faultWord & (1u << bit)) != 0) return kFaultTexts[bit];
  }
  return "";
}

const char* PowerSupplyFaultTopic(std::uint16_t faultWord) {
  if (faultWord == 0) return "FaultEBX-75NoFault";
  for (std::size_t bit = 0; bit < kFaultTopics.size(); ++bit) {
    if ((faultWord & (1u << bit)) != 0) return kFaultTopics[bit];
  }
  return nullptr;
}

void PowerSupplyControl::Select(const ProductRecord& record) {
  // The status request of a product chosen before goes with it.
  RemoveStatusRequest();
  // State is cleared whole, so the flags, handle, route and readings of the previous supply never
  // carry over. Only the address, password and picture name come from the record.
  State = PowerSupplyState{};
  State.Address = record.Address;
  std::copy(record.Password.begin(), record.Password.end(), State.RetakePassword.begin());
  std::copy(record.PictureName.begin(), record.PictureName.end(), State.PictureFile.begin());
  // Set before control is asked for, so a release that arrives before the answer is already
  // matched.
  CurrentPowerSupply = &State;
  TakeControl();
}

int PowerSupplyControl::Queue(std::uint8_t command, std::span<const std::uint8_t> data,
                              bool replace, bool matchKey, int key) {
  // Without a radio nothing is queued and 0 is returned. State.Route is the byte RfTargetRoutes
  // hands to the engine.
  if (!radio_) return 0;
  return radio_->Engine.RfQueueCommand(State.Address, command, data, replace, matchKey, key,
                                       kRfPowerSupply, 0, 0, State.Route);
}

void PowerSupplyControl::TakeControl() {
  // Not replacing: each call queues its own TAKE_CONTROL.
  Queue(COMMAND_TAKE_CONTROL, TakeControlRequest(radio_, State.RetakePassword.data()).Bytes(),
        false, false, 0);
}

void PowerSupplyControl::RegisterStatusRequest() {
  if (State.StatusPollActive != 0) return;
  // The grant bit is cleared when polling starts, so StopControlGranted reports only a grant
  // received after this point.
  State.ControlFlags &= static_cast<std::uint16_t>(~kPowerControlGranted);
  StartStatusPing(radio_, State.Address, kRfPowerSupply, State.StatusPollActive);
}

void PowerSupplyControl::RemoveStatusRequest() {
  StopStatusPing(radio_, State.Address, State.StatusPollActive);
}

void PowerSupplyControl::SwitchOutput(bool on) {
  // Set before any reply arrives, so State shows the output that was asked for.
  State.OutputOn = on ? 1 : 0;
  RfCommandData data = ItemWrite(State.ControlHandle, kSetOutput);
  data.U8(State.OutputOn);
  // Replacing with key kSetOutput: quick on/off presses leave only the latest switch in the queue.
  Queue(COMMAND_SET_DATA, data.Bytes(), true, true, kSetOutput);
}

void PowerSupplyControl::ReadConfiguration(PowerSupplyItem item) {
  // Keyed by item, so a repeated read of one item replaces its queued request while reads of other
  // items stay queued.
  Queue(COMMAND_GET_CONFIGURATION, ItemRead(item).Bytes(), true, true, item);
}

void PowerSupplyControl::WriteConfiguration(PowerSupplyItem item) {
  RfCommandData data = ItemWrite(State.ControlHandle, item);
  switch (item) {
    case kPowerItemName:
      // The length passed is one less than the array: 31 for the name, 12 for the password.
      data.Text(State.ProductName.data(), State.ProductName.size() - 1);
      break;
    case kPowerItemPassword:
      data.Text(State.Password.data(), State.Password.size() - 1);
      break;
    case kPowerItemOption:
      data.U8(State.OptionByte);
      break;
    case kPowerItemText:
      // The item-1 text is only read; no write is queued for it.
      return;
  }
  Queue(COMMAND_SET_CONFIGURATION, data.Bytes(), true, true, item);
}

void PowerSupplyControl::RequestProductInformation() {
  constexpr std::uint8_t kIdentityPage = 2;
  const std::array<std::uint8_t, 1> page{kIdentityPage};
  // Keyed by the page number, so repeated requests for page 2 replace one another.
  Queue(COMMAND_GET_PRODUCT_INFORMATION, page, true, true, kIdentityPage);
}

void PowerSupplyControl::StartSave(std::uint8_t& busy) {
  // Hold comes first, so the busy flag is set before anything can end the save. The store request
  // is queued before the repeated status request is added.
  store_.Hold(busy);
  Queue(COMMAND_SAVE_CONFIGURATION,
        SaveConfigurationData(State.ControlHandle, SaveRequest::Store).Bytes(), true, true,
        static_cast<int>(SaveRequest::Store));
  store_.AskStatus(State.Address, State.ControlHandle, kRfPowerSupply);
  // Stays 1 until an acknowledged status reply in RfReply overwrites it.
  State.StoreStatus = 1;
}

void PowerSupplyControl::StopSaveStatus() {
  store_.StopStatus();
}

void PowerSupplyControl::EndSave() {
  store_.End();
}

void PowerSupplyControl::RfReply(const RfCommandSlot& command) {
  // Set by any reply routed here, even one for another address, because it comes before the
  // address filter.
  State.Responding = 1;
  if (command.address != State.Address) return;
  const DeviceReply reply(command);
  const RfDataReader& data = reply.data;
  const std::span<const std::uint8_t> raw = reply.raw;
  const bool ack = reply.ack;
  switch (command.command) {
    case COMMAND_PING:
      PingReply(data, ack);
      break;
    case COMMAND_TAKE_CONTROL:
      TakeControlReply(data, ack);
      break;
    case COMMAND_GET_PRODUCT_INFORMATION:
      if (ack) ReadProductInfo(raw, info_);
      break;
    case COMMAND_GET_CONFIGURATION:
      if (ack) ConfigurationReply(data);
      break;
    case COMMAND_SAVE_CONFIGURATION:
      // A kNakNotProperState NAK only marks the refusal. The status request keeps running until
      // StopSaveStatus or EndSave.
      if (!ack && data.U8(0) == kNakNotProperState) State.ControlFlags |= kPowerStoreRefused;
      if (const std::optional<std::uint8_t> status = ack ? ReadStoreStatus(raw) : std::nullopt) {
        State.StoreStatus = *status;
      }
      break;
    case COMMAND_GET_DATA:
      if (!ack) break;
      // data[0] names the item and data[1] holds its one-byte value.
      if (data.U8(0) == kGetLevel) State.LevelReading = data.U8(1);
      if (data.U8(0) == kGetPercent) State.PercentReading = data.U8(1);
      break;
    default:
      break;
  }
  // Checked after the switch, for every command: this NAK means the supply no longer takes orders
  // from this controller.
  if (reply.RefusedWith(kNakNotControllingDevice)) ControlTakenAway();
}

void PowerSupplyControl::PingReply(const RfDataReader& data, bool ack) {
  if (!ack) {
    // The supply restarted without us: take it again and give it back the
    // output it had.
    if (data.Size() >= 1 && data.U8(0) == kNakFailReset) {
      State.RetakePending = 1;
      TakeControl();
    }
    return;
  }
  // An empty ACK leaves the readings unchanged. Otherwise byte 0 is the fault word, byte 1 the
  // percent and byte 2 the level.
  if (data.Size() == 0) return;
  State.FaultWord = data.U8(0);
  State.PercentReading = data.U8(1);
  State.LevelReading = data.U8(2);
}

void PowerSupplyControl::TakeControlReply(const RfDataReader& data, bool ack) {
  if (!ack) {
    if (data.U8(0) == kNakStorageBusy) State.ControlFlags |= kPowerStorageBusy;
    if (data.U8(0) == kNakBadPassword) State.ControlFlags |= kPowerBadPassword;
    return;
  }
  State.ControlFlags |= kPowerControlGranted;
  // The handle at data[4] follows the previous controller's four-byte address in data[0..3].
  State.ControlHandle = data.U8(4);
  // For a retake after a reset, the saved bits go back as one value: output on plus twice the
  // second flag, so on with the flag set sends 3. The previous controller is not told, and the
  // output the supply reports is not read.
  if (State.RetakePending != 0) {
    State.RetakePending = 0;
    RfCommandData restore = ItemWrite(State.ControlHandle, kSetState);
    restore.U8(static_cast<std::uint8_t>(State.OutputOn + 2 * State.OutputFlag2));
    Queue(COMMAND_SET_DATA, restore.Bytes(), true, false, 0);
    return;
  }
  ReleasePreviousController(radio_, data.U32(0), State.Address);
  // Byte 5 carries both output bits: 0x03 gives OutputOn 1 and OutputFlag2 1.
  State.OutputOn = data.U8(5) & 1;
  State.OutputFlag2 = (data.U8(5) >> 1) & 1;
  // Tells the control page that the output came from the supply, not from its own switch.
  State.OutputChanged = 1;
}

void PowerSupplyControl::ConfigurationReply(const RfDataReader& data) {
  // Byte 0 echoes the item and the value starts at byte 1. Unknown items are ignored.
  switch (data.U8(0)) {
    case kPowerItemName:
      data.Text(1, State.ProductName);
      break;
    case kPowerItemText:
      data.Text(1, State.Item1Text);
      break;
    case kPowerItemPassword:
      data.Text(1, State.Password);
      break;
    case kPowerItemOption:
      State.OptionByte = data.U8(1);
      break;
    default:
      break;
  }
}

// The status request ends however the supply was lost: a PING kept on
// would take it back by itself once it restarts.
void PowerSupplyControl::ControlTakenAway() {
  RemoveStatusRequest();
  // Once this is cleared, a later release for this address is ignored until a supply is selected
  // again.
  CurrentPowerSupply = nullptr;
  // A save on the setup page is left for the message and never polled to
  // its end: end it here, or the home button would stay dead.
  EndSave();
  panel_.ShowMessage("Control taken away!", kPageMain);
}

void PowerSupplyControl::ReleaseControlReceived(ProductAddress address) {
  // Only the supply under control reacts. A release for another address, or one that arrives while
  // none is selected, changes nothing.
  if (CurrentPowerSupply == nullptr || address != State.Address) return;
  ControlTakenAway();
}

RfRouteBytes PowerSupplyControl::RfTargetRoutes(std::uint8_t) {
  // The product index is ignored: every lookup points at the single State's route bytes.
  return {&State.Route, &State.RouteRotation};
}

void PowerSupplyControl::RfMarkNotResponding(std::uint32_t address) {
  // Only this supply's own address clears the mark. The next reply routed here sets it again.
  if (address == State.Address) State.Responding = 0;
}

}  // namespace zk
