/*
 * Drives one accessory product over the radio. Select resets the state to the chosen record and
 * asks for control. Requests go through the radio engine's queue to State.Address. RfReply routes
 * each reply by command to a handler that fills AccessoryState and sets DataMarks or ControlFlags
 * bits. Pages collect results through the Take methods, which clear the mark they test, so each
 * reply is handed out once. Saves run through store_. Losing control ends the status ping and, if
 * a control page is in use, shows a message.
 */
#include "devices/accessory_control.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "devices/device_radio.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

// Texts by fault bit, bit 0 first.
constexpr std::array<const char*, 13> kFaultTexts{
    "Backup Output Short",   "Output Short",           "Short High Voltage", "Short Common",
    "Over Voltage",          "Over Temperature Fault", "Over Usage",         "Under Voltage",
    "Cannot Use Sound File", "Cannot Use Light File",  "Loop Time Warning",  "Sound File Not Found",
    "Light File Not Found"};

// The light-file fault is only ever read with the whole fault word.
constexpr std::uint16_t kPingHiddenFault = 0x1000;

enum AccessoryDataItem : std::uint8_t {
  kDataSounds = 0,
  kDataLights = 1,
  kDataPictures = 2,
  kDataMotorTest = 3,
  kDataOutputStates = 4,
  kDataFaultWord = 5,
  kDataItem6 = 6,
  kDataOutputWord = 100,
};
// Key of the output command, as the control page queues it.
constexpr int kKeyOutputs = 0;
constexpr std::uint8_t kSetOutputs = 0;
// A file list is kept only when its count plus one is below this size.
constexpr std::size_t kDataReplyBytes = 32;

}  // namespace

void AccessoryFaultText(std::uint16_t faultWord, std::span<char> out) {
  if (out.empty()) return;
  const char* text = "OK - No Faults";
  const char* more = "";
  if (faultWord != 0) {
    text = "";
    for (std::size_t bit = 0; bit < kFaultTexts.size(); ++bit) {
      // The lowest set bit wins: word 0x0006 gives "Output Short", and the second set bit adds
      // "+". A word with only bits 13 to 15 set gives an empty text, plus "+" if two or more are
      // set.
      if ((faultWord & (1u << bit)) != 0) {
        text = kFaultTexts[bit];
        break;
      }
    }
    if (std::popcount(faultWord) > 1) more = "+";
  }
  // snprintf cuts the text to out.size() - 1 characters and terminates it.
  std::snprintf(out.data(), out.size(), "%s%s", text, more);
}

void AccessoryControl::Select(const ProductRecord& record) {
  // The status request of a product chosen before goes with it.
  RemoveStatusRequest();
  // The state is cleared before the address and password are copied in, so nothing of the previous
  // product stays.
  State = AccessoryState{};
  State.Address = record.Address;
  std::copy(record.Password.begin(), record.Password.end(), State.Password.begin());
  RfAccessoryTakeControl();
}

int AccessoryControl::Queue(std::uint8_t command, std::span<const std::uint8_t> data, bool replace,
                            int key) {
  // Without a radio, nothing is queued and 0 is returned.
  if (!radio_) return 0;
  return radio_->Engine.RfQueueCommand(State.Address, command, data, replace, replace, key,
                                       kRfAccessory, 0, 0, State.Route);
}

void AccessoryControl::RequestFileList(std::uint8_t item) {
  // The mark is cleared before asking, so TakePictureList returns nothing until this request's
  // reply sets it again.
  State.DataMarks &= static_cast<std::uint16_t>(~kAccessoryDataArrived);
  const std::array<std::uint8_t, 1> request{item};
  Queue(COMMAND_GET_DATA, request, false, 0);
}

void AccessoryControl::RfAccessoryTakeControl() {
  Queue(COMMAND_TAKE_CONTROL, TakeControlRequest(radio_, State.Password.data()).Bytes(), false, 0);
}

void AccessoryControl::RegisterStatusRequest() {
  StartStatusPing(radio_, State.Address, kRfAccessory, State.StatusPollActive);
}

void AccessoryControl::RemoveStatusRequest() {
  StopStatusPing(radio_, State.Address, State.StatusPollActive);
}

void AccessoryControl::ThrowOutput(std::size_t n) {
  if (n >= kAccessoryOutputs) return;
  // Toggles output n: with n = 2, 0b0001 becomes 0b0101.
  State.WantedOutputs ^= static_cast<std::uint8_t>(1u << n);
  if ((State.Options & kAccessoryOptionKeepPosition) == 0) {
    // Without the keep-position option, the two state bits of output n are cleared (n = 2 clears
    // bits 4 and 5) until a ping or data reply fills them again.
    State.OutputStates &= static_cast<std::uint8_t>(~(3u << (2 * n)));
  }
  SendOutputs();
}

void AccessoryControl::SendOutputs() {
  RfCommandData data = ItemWrite(State.ControlHandle, kSetOutputs);
  data.U8(State.WantedOutputs);
  Queue(COMMAND_SET_DATA, data.Bytes(), true, kKeyOutputs);
}

void AccessoryControl::ReadScreen() {
  // Both marks are cleared and the screen name emptied, so the page waits for fresh replies; the
  // screen name's arrival sets kAccessoryNameArrived in ConfigurationReply.
  State.DataMarks &=
      static_cast<std::uint16_t>(~(kAccessoryNameArrived | kAccessoryOutputWordArrived));
  State.ScreenFileName = {};
  ReadConfiguration(kAccessoryItemName);
  ReadConfiguration(kAccessoryItemScreen);
  const std::array<std::uint8_t, 1> item{kDataOutputWord};
  // The item number doubles as the queue key.
  Queue(COMMAND_GET_DATA, item, true, kDataOutputWord);
}

void AccessoryControl::SendOutputWord(std::uint16_t word) {
  RfCommandData data = ItemWrite(State.ControlHandle, kDataOutputWord);
  data.U16(word);
  Queue(COMMAND_SET_DATA, data.Bytes(), false, kDataOutputWord);
}

void AccessoryControl::WriteVolume(std::uint8_t percent) {
  State.MasterVolume = percent;
  WriteConfiguration(kAccessoryItemVolume);
}

void AccessoryControl::LeaveSettings() {
  // Clearing page-in-use first makes a later release from the product skip the message in
  // ReleaseControlReceived.
  State.ControlFlags &= static_cast<std::uint16_t>(~kAccessoryPageInUse);
  StopSaveStatus();
  RemoveStatusRequest();
}

void AccessoryControl::RequestPictureList() { RequestFileList(kDataPictures); }

void AccessoryControl::RequestFileName(std::uint8_t fileIndex) {
  State.DataMarks &= static_cast<std::uint16_t>(~kAccessoryNameArrived);
  const std::array<std::uint8_t, 2> request{fileIndex, 0};
  Queue(COMMAND_FILE_IO_GET_FILE_NAME, request, false, 0);
}

std::span<const std::uint8_t> AccessoryControl::TakePictureList() {
  if ((State.DataMarks & kAccessoryDataArrived) == 0) return {};
  State.DataMarks &= static_cast<std::uint16_t>(~kAccessoryDataArrived);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(State.AccessoryDataReply.data());
  // The length byte is capped at the buffer: bytes[0] of 5 gives a 6-byte span, with the length
  // byte first.
  const std::size_t n = std::min<std::size_t>(bytes[0], State.AccessoryDataReply.size() - 1);
  return {bytes, n + 1};
}

const char* AccessoryControl::TakeFileName() {
  if ((State.DataMarks & kAccessoryNameArrived) == 0) return nullptr;
  State.DataMarks &= static_cast<std::uint16_t>(~kAccessoryNameArrived);
  // The pointer is into AccessoryDataReply, so its text holds only until the next reply that
  // writes there.
  return State.AccessoryDataReply.data();
}

void AccessoryControl::ReadConfiguration(AccessoryItem item) {
  Queue(COMMAND_GET_CONFIGURATION, ItemRead(item).Bytes(), true, item);
}

void AccessoryControl::WriteConfiguration(AccessoryItem item) {
  const AccessoryState& s = State;
  RfCommandData data = ItemWrite(s.ControlHandle, item);
  switch (item) {
    case kAccessoryItemName:
      // Text fields send at most their size less one, the byte kept for the terminator.
      data.Text(s.ProductName.data(), s.ProductName.size() - 1);
      break;
    case kAccessoryItemPicture:
      data.Text(s.PictureName.data(), s.PictureName.size() - 1);
      break;
    case kAccessoryItemPassword:
      data.Text(s.Password.data(), s.Password.size() - 1);
      break;
    case kAccessoryItemVolume:
      data.U8(s.MasterVolume);
      break;
    case kAccessoryItemStyles:
      for (std::uint8_t style : s.OutputStyles) data.U8(style);
      break;
    case kAccessoryItemOutputNames:
      for (const auto& name : s.OutputNames) data.Field(name.data(), kOutputNameField);
      break;
    case kAccessoryItemTurnoutType:
      data.U8(s.TurnoutType);
      break;
    case kAccessoryItemOptions:
      data.U16(s.Options);
      break;
    case kAccessoryItemActivationTime:
      data.U16(s.ActivationTime);
      break;
    case kAccessoryItemPowerUpTime:
      data.U16(s.PowerUpTime);
      break;
    default:
      // Items without a case here, such as the screen item, queue nothing.
      return;
  }
  Queue(COMMAND_SET_CONFIGURATION, data.Bytes(), true, item);
}

void AccessoryControl::RequestProductInformation() {
  constexpr std::uint8_t kIdentityPage = 2;
  const std::array<std::uint8_t, 1> page{kIdentityPage};
  // Page 2 is requested, and its number is the queue key.
  Queue(COMMAND_GET_PRODUCT_INFORMATION, page, true, kIdentityPage);
}

void AccessoryControl::HoldBusy(std::uint8_t& busy) {
  store_.Hold(busy);
}

void AccessoryControl::StartSave(std::uint8_t& busy) {
  store_.Hold(busy);
  Queue(COMMAND_SAVE_CONFIGURATION,
        SaveConfigurationData(State.ControlHandle, SaveRequest::Store).Bytes(), false, 0);
  store_.AskStatus(State.Address, State.ControlHandle, kRfAccessory);
  // Both status fields stay 1 until SaveReply reads a status from a reply.
  State.StoreStatus = 1;
  State.SetupStoreStatus = 1;
}

void AccessoryControl::StopSaveStatus() {
  store_.StopStatus();
}

void AccessoryControl::EndSave() {
  store_.End();
}

void AccessoryControl::RfReply(const RfCommandSlot& command) {
  // Any reply marks the product as responding, even one for another address, because this runs
  // before the address test.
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
    case COMMAND_FILE_IO_GET_FILE_NAME:
      if (ack) {
        data.Text(0, State.AccessoryDataReply);
        State.DataMarks |= kAccessoryNameArrived;
      }
      break;
    case COMMAND_GET_PRODUCT_INFORMATION:
      if (ack) ReadProductInfo(raw, info_);
      break;
    case COMMAND_GET_CONFIGURATION:
      if (ack) ConfigurationReply(data);
      break;
    case COMMAND_SET_CONFIGURATION:
      if (ack) State.SetupWritten = 1;
      break;
    case COMMAND_SAVE_CONFIGURATION:
      SaveReply(data, ack, raw);
      break;
    case COMMAND_GET_DATA:
      if (ack) DataReply(data);
      break;
    default:
      break;
  }
  // This is checked after the switch for every command, so a not-controlling refusal to any
  // request ends control.
  if (reply.RefusedWith(kNakNotControllingDevice)) ControlTakenAway();
}

void AccessoryControl::PingReply(const RfDataReader& data, bool ack) {
  if (!ack) {
    // The product restarted without us: take it again, then give it back
    // the outputs we want.
    if (data.Size() >= 1 && data.U8(0) == kNakFailReset) {
      State.ControlFlags |= kAccessoryPushState;
      RfAccessoryTakeControl();
    }
    return;
  }
  // The fault word takes byte 0 as its low byte and byte 2 as its high byte, with bit 12 removed:
  // bytes 0x01 and 0x10 give 0x0001. Byte 1 holds the output states.
  State.FaultWord =
      static_cast<std::uint16_t>((data.U8(0) | (data.U8(2) << 8)) & ~kPingHiddenFault);
  State.OutputStates = data.U8(1);
}

void AccessoryControl::TakeControlReply(const RfDataReader& data, bool ack) {
  if (!ack) {
    // Each refusal only sets its flag; nothing here clears it.
    if (data.U8(0) == kNakStorageBusy) State.ControlFlags |= kAccessoryBusy;
    if (data.U8(0) == kNakBadPassword) State.ControlFlags |= kAccessoryBadPassword;
    return;
  }
  State.ControlFlags |= kAccessoryControlGranted;
  // The handle from byte 4 is what ItemWrite and the save request carry.
  State.ControlHandle = data.U8(4);
  // A product without a state of its own gets ours.
  if (data.U8(5) == 0) State.ControlFlags |= kAccessoryPushState;
  // The push flag is set either here or by a reset ping; it sends WantedOutputs instead of
  // adopting the product's outputs.
  if ((State.ControlFlags & kAccessoryPushState) != 0) {
    State.ControlFlags &= static_cast<std::uint16_t>(~kAccessoryPushState);
    SendOutputs();
    return;
  }
  ReleasePreviousController(radio_, data.U32(0), State.Address);
  // Otherwise the product's own outputs from byte 6 are adopted and marked known.
  State.WantedOutputs = data.U8(6);
  State.ControlFlags |= kAccessoryOutputsKnown;
}

void AccessoryControl::ConfigurationReply(const RfDataReader& data) {
  AccessoryState& s = State;
  switch (data.U8(0)) {
    case kAccessoryItemName:
      data.Text(1, s.ProductName);
      break;
    case kAccessoryItemPicture:
      data.Text(1, s.PictureName);
      break;
    case kAccessoryItemPassword:
      data.Text(1, s.Password);
      break;
    case kAccessoryItemStyles:
      for (std::size_t i = 0; i < kAccessoryOutputs; ++i) {
        // Styles are capped at 2, as is the turnout type below.
        s.OutputStyles[i] = std::min<std::uint8_t>(data.U8(1 + i), 2);
      }
      break;
    case kAccessoryItemOutputNames:
      for (std::size_t i = 0; i < kAccessoryOutputs; ++i) {
        data.Text(1 + kOutputNameField * i, s.OutputNames[i]);
      }
      break;
    case kAccessoryItemTurnoutType:
      s.TurnoutType = std::min<std::uint8_t>(data.U8(1), 2);
      break;
    case kAccessoryItemOptions:
      s.Options = data.U16(1);
      break;
    case kAccessoryItemActivationTime:
      // Out-of-range times are clamped: 50 becomes 100 and 9000 becomes 8000; the power-up time is
      // clamped to 500 to 5000.
      s.ActivationTime = std::clamp<std::uint16_t>(data.U16(1), 100, 8000);
      break;
    case kAccessoryItemPowerUpTime:
      s.PowerUpTime = std::clamp<std::uint16_t>(data.U16(1), 500, 5000);
      break;
    case kAccessoryItemVolume:
      // MasterVolume is clamped while SetupVolume keeps the raw byte: a reply of 10 gives 20 and
      // 10.
      s.MasterVolume = std::clamp<std::uint8_t>(data.U8(1), 20, 100);
      s.SetupVolume = data.U8(1);
      break;
    case kAccessoryItemScreen:
      data.Text(1, s.ScreenFileName);
      // The screen name reuses the mark that TakeFileName tests.
      s.DataMarks |= kAccessoryNameArrived;
      break;
    default:
      break;
  }
}

void AccessoryControl::SaveReply(const RfDataReader& data, bool ack,
                                 std::span<const std::uint8_t> raw) {
  if (!ack) {
    if (data.U8(0) == kNakNotProperState) State.ControlFlags |= kAccessoryStoreRefused;
    return;
  }
  // Without a status in the raw reply, both fields keep their earlier value, 1 after StartSave.
  if (const std::optional<std::uint8_t> status = ReadStoreStatus(raw)) {
    State.StoreStatus = *status;
    State.SetupStoreStatus = *status;
  }
}

void AccessoryControl::DataReply(const RfDataReader& data) {
  AccessoryState& s = State;
  switch (data.U8(0)) {
    case kDataSounds:
    case kDataLights:
    case kDataPictures: {
      // A list that does not fit the reply record is not kept.
      const std::uint8_t n = data.U8(1);
      // The count byte plus n entries must fit: n = 30 copies 31 bytes, while n = 31 needs 32 and
      // is dropped.
      if (n + 1u >= kDataReplyBytes) break;
      for (std::size_t i = 0; i <= n; ++i) {
        // Byte 0 of the record is the count, which TakePictureList reads as its length.
        s.AccessoryDataReply[i] = static_cast<char>(data.U8(1 + i));
      }
      s.DataMarks |= kAccessoryDataArrived;
      break;
    }
    case kDataOutputStates:
      s.OutputStates = data.U8(1);
      s.DataMarks |= kAccessoryDataArrived;
      break;
    case kDataFaultWord:
      s.FaultWord = data.U16(1);
      s.DataMarks |= kAccessoryDataArrived;
      break;
    case kDataOutputWord:
      s.OutputWord = data.U16(1);
      s.DataMarks |= kAccessoryOutputWordArrived;
      break;
    case kDataMotorTest:
    case kDataItem6:
      s.DataMarks |= kAccessoryDataArrived;
      break;
    default:
      break;
  }
}

// The status request ends however the module was lost: a PING kept on
// would take it back by itself once it restarts. Only a control page in use
// tells the user; otherwise the product is simply no longer ours.
void AccessoryControl::ControlTakenAway() {
  RemoveStatusRequest();
  // With no control page in use, only the status ping ends.
  if ((State.ControlFlags & kAccessoryPageInUse) == 0) return;
  State.ControlFlags &= static_cast<std::uint16_t>(~kAccessoryPageInUse);
  // The setup page that ran a save is left for the message and never polls
  // it to its end: end it here, or the home button would stay dead.
  EndSave();
  // The message returns to the main page once answered.
  panel_.ShowMessage("Control taken away!", kPageMain);
}

void AccessoryControl::ReleaseControlReceived(ProductAddress address) {
  // Releases for another address, or those received when no page is in use, are ignored.
  if (address != State.Address || (State.ControlFlags & kAccessoryPageInUse) == 0) return;
  ControlTakenAway();
}

RfRouteBytes AccessoryControl::RfTargetRoutes(std::uint8_t) {
  // One route only; the second entry is null.
  return {&State.Route, nullptr};
}

void AccessoryControl::RfMarkNotResponding(std::uint32_t address) {
  // Only this product's address clears Responding; the next reply to any command sets it again.
  if (address == State.Address) State.Responding = 0;
}

}  // namespace zk
