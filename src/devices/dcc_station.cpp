/*
 * Drives a DCC command station over the radio. Choosing a station resets DccStationState from its
 * product record and takes control. Every request goes through Queue to the radio engine. RfReply
 * takes each reply for the station's address, fills State, passes DCC locomotive replies to
 * control_, and ends control when the station reports that another controller holds it. When a
 * PING reply shows the station restarted, control is taken again and its output is then sent back.
 */
#include "devices/dcc_station.h"

#include <algorithm>

#include "core/bytes.h"
#include "devices/device_radio.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

constexpr std::uint8_t kItemName = 0;
constexpr std::uint8_t kItemText = 1;
constexpr std::uint8_t kItemPassword = 2;
constexpr std::uint8_t kDataLevel = 0;
constexpr std::uint8_t kDataPercent = 1;
constexpr std::uint8_t kSetOutput = 0;
constexpr std::uint8_t kIdentityPage = 2;

}  // namespace

DccCommandStation::DccCommandStation(Wiring wiring)
    : radio_(wiring.radio),
      products_(wiring.products),
      panel_(wiring.panel),
      control_(wiring.control),
      info_(wiring.info) {
  // The locomotive control keeps this station so that its DCC commands and their replies can reach
  // it.
  control_.AttachDccStation(this);
}

void DccCommandStation::Reset(const ProductRecord& record) {
  // Everything is cleared first, so the registration mark, control handle and readings from a
  // previous station never carry over.
  State = DccStationState{};
  State.Address = record.Address;
  CopyText(State.RetakePassword, record.Password.data());
  CopyText(State.PictureFile, record.PictureName.data());
  // Item 1 names the station's picture; the list's stands in until the
  // station answers.
  CopyText(State.Item1Text, record.PictureName.data());
}

void DccCommandStation::PickFirst() {
  ProductRecord record;
  // PickFirst neither takes control nor registers the status request; with no station in the list,
  // State and current_ stay as they were.
  if (!products_.ProductListFindNthOfKind(PRODUCT_DCC_COMMAND_STATION, 0, record)) return;
  Reset(record);
  current_ = true;
}

void DccCommandStation::Choose(const ProductRecord& record) {
  // The old station's PING is stopped while State still holds its address and registration mark,
  // which Reset is about to clear.
  RemoveStatusRequest();
  Reset(record);
  current_ = true;
  TakeControl();
}

void DccCommandStation::TakeControl() {
  // Without a radio the own address is 0, and Queue drops the request anyway.
  const std::uint32_t own = radio_ ? radio_->Usb.ControllerAddress() : 0;
  Queue(COMMAND_TAKE_CONTROL, TakeControlData(own, State.RetakePassword.data()).Bytes(), false);
}

void DccCommandStation::RegisterStatusRequest() {
  // A registration already active is left alone, so repeated calls start only one PING.
  if (State.StatusPollActive != 0) return;
  State.ControlFlags &= static_cast<std::uint16_t>(~kDccControlGranted);
  StartStatusPing(radio_, State.Address, kRfCommandStation, State.StatusPollActive);
}

void DccCommandStation::RemoveStatusRequest() {
  StopStatusPing(radio_, State.Address, State.StatusPollActive);
}

void DccCommandStation::RequestProductInformation() {
  const std::array<std::uint8_t, 1> page{kIdentityPage};
  // With replace set, repeated requests leave only one queued.
  Queue(COMMAND_GET_PRODUCT_INFORMATION, page, true);
}

void DccCommandStation::StartSave(std::uint8_t& busy) {
  // StoreStatus stays at 1 until a save reply carries the station's own status.
  store_.Hold(busy);
  Queue(COMMAND_SAVE_CONFIGURATION,
        SaveConfigurationData(State.ControlHandle, SaveRequest::Store).Bytes(), false);
  store_.AskStatus(State.Address, State.ControlHandle, kRfCommandStation);
  State.StoreStatus = 1;
}

void DccCommandStation::ReadSetting(std::uint8_t item) {
  // The item is the key, so a newer read of the same item replaces a queued one while reads of
  // other items stay queued.
  Queue(COMMAND_GET_CONFIGURATION, ItemRead(item).Bytes(), true, item);
}

// The password sent is the one control is taken with, which the setup page
// edits; the list keeps it once the station has stored it.
void DccCommandStation::WriteSetting(std::uint8_t item) {
  RfCommandData data = ItemWrite(State.ControlHandle, item);
  // Each text is sent without its last byte, which stays as the terminator's room; any other item
  // sends nothing.
  switch (item) {
    case kItemName:
      data.Text(State.ProductName.data(), State.ProductName.size() - 1);
      break;
    case kItemText:
      data.Text(State.Item1Text.data(), State.Item1Text.size() - 1);
      break;
    case kItemPassword:
      data.Text(State.RetakePassword.data(), State.RetakePassword.size() - 1);
      break;
    default:
      return;
  }
  Queue(COMMAND_SET_CONFIGURATION, data.Bytes(), true, item);
}

// Leaving the setup page for anywhere but the station's page lets the
// station go as leaving that page does.
void DccCommandStation::LeaveSettings() {
  StopSaveStatus();
  RemoveStatusRequest();
  Leave();
}

void DccCommandStation::ReleaseControlReceived(ProductAddress address) {
  // A release for another product, or while no station is current, is ignored.
  if (!current_ || address != State.Address) return;
  ControlTakenAway();
}

// The page that ran a rename or a save is left for the message and never
// polls it to its end: end it here, or the home button would stay dead.
// The status request goes too, or every PING would be refused again.
void DccCommandStation::ControlTakenAway() {
  EndSave();
  RemoveStatusRequest();
  current_ = false;
  panel_.ShowMessage("Control taken away!", kPageMain);
}

void DccCommandStation::Queue(std::uint8_t command, std::span<const std::uint8_t> data,
                              bool replace, int key) {
  // Without a radio, requests are dropped with no error.
  if (!radio_) return;
  const bool keyed = key != kNoKey;
  // An unkeyed request is queued with key 0.
  radio_->Engine.RfQueueCommand(State.Address, command, data, replace, keyed, keyed ? key : 0,
                                kRfCommandStation, 0, 0, State.Route);
}

void DccCommandStation::RfReply(const RfCommandSlot& command) {
  // Only this station's replies count; any of them, acknowledged or not, marks it responding
  // again.
  if (command.address != State.Address) return;
  State.Responding = 1;
  // The reply is cut to its stated length, at most kRfMaxData bytes.
  const auto data =
      std::span(command.replyData).first(std::min<std::size_t>(command.replyLength, kRfMaxData));
  const RfDataReader in(data);
  const bool ack = command.replyType == COMMAND_ACKNOWLEDGE_OK;
  switch (command.command) {
    case COMMAND_PING:
      if (ack) {
        // A PING acknowledgment carries the fault word in bytes 0 and 1, the percent reading in
        // byte 2 and the level reading in byte 3.
        State.FaultWord = in.U16(0);
        State.PercentReading = in.U8(2);
        State.LevelReading = in.U8(3);
      } else if (in.U8(0) == kNakFailReset) {
        // The station restarted: take it again, then give it back its output.
        State.RetakePending = 1;
        TakeControl();
      }
      break;
    case COMMAND_TAKE_CONTROL:
      if (ack) {
        TakeControlAccepted(data);
      } else if (in.U8(0) == kNakStorageBusy) {
        State.ControlFlags |= kDccStorageBusy;
      } else if (in.U8(0) == kNakBadPassword) {
        State.ControlFlags |= kDccBadPassword;
      }
      break;
    case COMMAND_GET_CONFIGURATION:
      ConfigurationReply(data);
      break;
    case COMMAND_SET_CONFIGURATION:
      if (ack) State.ConfigurationWritten = 1;
      break;
    case COMMAND_SAVE_CONFIGURATION:
      // Only an acknowledgment whose byte 0 is 1 carries a store status, in byte 1.
      if (ack && in.U8(0) == 1) State.StoreStatus = in.U8(1);
      if (!ack && in.U8(0) == kNakNotProperState) State.ControlFlags |= kDccStoreRefused;
      break;
    case COMMAND_GET_DATA:
      DataReply(data);
      break;
    case COMMAND_GET_PRODUCT_INFORMATION:
      if (ack) ReadProductInfo(data, info_);
      break;
    case COMMAND_DCC_READ_LINK:
      control_.DccLinkReply(data);
      break;
    case COMMAND_DCC_TAKE_CONTROL:
      control_.DccTakeControlReply(ack, data);
      break;
    case COMMAND_DCC_SPEED:
    case COMMAND_DCC_DIRECTION:
    case COMMAND_DCC_FUNCTIONS:
      if (!ack && in.U8(0) == kNakBadData) {
        // The value passed on is bytes 1 and 2 of the command that was sent, not of the reply.
        const RfDataReader sent(
            std::span(command.data).first(std::min<std::size_t>(command.length, kRfMaxData)));
        control_.DccLocomotiveForgotten(sent.U16(1));
      }
      break;
    default:
      break;
  }
  // Another controller holds the station now, whichever command found out.
  if (!ack && data.size() >= 1 && in.U8(0) == kNakNotControllingDevice) ControlTakenAway();
}

void DccCommandStation::TakeControlAccepted(std::span<const std::uint8_t> data) {
  const TakeControlAck granted = ReadTakeControlAck(data);
  State.ControlFlags |= kDccControlGranted;
  State.ControlHandle = granted.controlHandle;
  // After a restart only the remembered output is sent; the previous controller is not told and
  // the output is not read from the reply.
  if (State.RetakePending != 0) {
    State.RetakePending = 0;
    RfCommandData set = ItemWrite(State.ControlHandle, kSetOutput);
    set.U8(State.OutputOn != 0 ? 1 : 0);
    Queue(COMMAND_SET_DATA, set.Bytes(), true);
    return;
  }
  const std::uint32_t own = radio_ ? radio_->Usb.ControllerAddress() : 0;
  // The release goes straight to the previous controller as a hand controller, with no route.
  if (TellPreviousController(granted, own) && radio_) {
    radio_->Engine.RfQueueCommand(granted.previousController, COMMAND_RELEASE_CONTROL,
                                  ReleaseControlData(State.Address).Bytes(), false, false, 0,
                                  kRfHandController, 0, 0, 0);
  }
  // Bit 0 of byte 5 gives the station's output. OutputChanged lets the page redraw it.
  State.OutputOn = RfDataReader(data).U8(5) & 1;
  State.OutputChanged = 1;
}

void DccCommandStation::ConfigurationReply(std::span<const std::uint8_t> data) {
  const std::optional<ItemReply> item = ReadItemReply(data);
  // A reply that ReadItemReply rejects changes nothing.
  if (!item) return;
  const RfDataReader value(item->value);
  switch (item->item) {
    case kItemName:
      value.Text(0, State.ProductName);
      break;
    case kItemText:
      value.Text(0, State.Item1Text);
      break;
    case kItemPassword:
      // The read password goes into Password, so reading it never changes the password control is
      // taken with.
      value.Text(0, State.Password);
      break;
    default:
      break;
  }
}

void DccCommandStation::DataReply(std::span<const std::uint8_t> data) {
  const std::optional<ItemReply> item = ReadItemReply(data);
  if (!item) return;
  const std::uint8_t value = RfDataReader(item->value).U8(0);
  // Data items other than level and percent are ignored.
  if (item->item == kDataLevel) State.LevelReading = value;
  if (item->item == kDataPercent) State.PercentReading = value;
}

RfRouteBytes DccCommandStation::RfTargetRoutes(std::uint8_t /*productIndex*/) {
  // There is one station, so every product index gets the same route and rotation bytes.
  return {&State.Route, &State.RouteRotation};
}

void DccCommandStation::RfMarkNotResponding(std::uint32_t address) {
  if (address != State.Address) return;
  // The next reply from the station sets Responding back to 1.
  State.Responding = 0;
  control_.DccStationNotResponding();
}

}  // namespace zk
