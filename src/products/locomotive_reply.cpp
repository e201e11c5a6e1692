// The reply handler of commands sent to locomotives: what their answers
// change in the slots and the records of the selected locomotive.
#include <algorithm>
#include <utility>

#include "core/bytes.h"
#include "products/product_control.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

constexpr std::size_t kFullPingReply = 8;
constexpr std::size_t kFullTakeControlReply = 14;

}  // namespace

// The reply's data as far as it arrived; every byte past its end reads 0,
// so a short reply never carries bytes of an earlier one.
class ProductControl::ReplyData {
 public:
  explicit ReplyData(const RfCommandSlot& command)
      : bytes_(command.replyData), length_(std::min<std::size_t>(command.replyLength, kRfMaxData)) {
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(length_), bytes_.end(), 0);
  }
  std::size_t size() const { return length_; }
  // The bytes from `at` on, zeros past the reply's end included.
  std::span<const std::uint8_t> From(std::size_t at) const {
    return std::span(bytes_).subspan(std::min(at, bytes_.size()));
  }
  std::uint8_t operator[](std::size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>((*this)[at] | ((*this)[at + 1] << 8));
  }
  std::uint32_t U32(std::size_t at) const {
    return static_cast<std::uint32_t>(U16(at)) | (static_cast<std::uint32_t>(U16(at + 2)) << 16);
  }

 private:
  std::array<std::uint8_t, kRfMaxData> bytes_;
  std::size_t length_;
};

void ProductControl::RfReply(const RfCommandSlot& command) {
  LocomotiveSlot& slot = SlotAt(command.productIndex);
  slot.Responding = 1;
  // The slot has been given to another locomotive since the command went out.
  if (slot.SlotAddress != command.address) return;

  const ReplyData data(command);
  const bool ack = command.replyType == COMMAND_ACKNOWLEDGE_OK;
  switch (command.command) {
    case COMMAND_PING:
      PingReply(slot, data, ack);
      break;
    case COMMAND_TAKE_CONTROL:
      TakeControlReply(slot, data, ack);
      break;
    case COMMAND_GET_DATA:
      if (ack && data[0] == kLocoGetMotorTest) MotorTestAnswer(slot, data);
      if (ack) GetDataReply(slot, data);
      break;
    case COMMAND_GET_CONFIGURATION:
      if (ack) GetConfigurationReply(slot, data);
      break;
    case COMMAND_SET_CONFIGURATION:
      if (ack) slot.SlotStatus |= kSlotConfigurationSet;
      break;
    case COMMAND_SAVE_CONFIGURATION:
      SaveConfigurationReply(slot, command, data, ack);
      break;
    case COMMAND_FILE_IO_GET_FILE_NAME:
      if (ack) FileNameReply(slot, data);
      break;
    case COMMAND_GET_PRODUCT_INFORMATION:
      if (ack && IsSelected(slot)) ReadProductInfo(data.From(0).first(data.size()), ProductInfo);
      break;
    default:
      break;
  }
  if (!ack && data.size() >= 1 && data[0] == kNakNotControllingDevice) ControlTakenAway(slot);
}

void ProductControl::PingReply(LocomotiveSlot& slot, const ReplyData& data, bool ack) {
  if (!ack) {
    // The locomotive restarted and lost us: take it again and give it back
    // our idea of its state.
    if (data.size() >= 1 && data[0] == kNakFailReset) {
      slot.PushState = 1;
      TakeControl(slot, false);
    }
    return;
  }
  if (!IsSelected(slot)) return;
  zk::LocomotiveStatus& status = LocomotiveStatus;
  status.FaultWord = data.U16(0);
  status.PercentReading = data[2];
  status.VoltageReading = data[3];
  status.HoldFlag = data[4];
  status.LevelReading = data[5];
  const bool percentages = data.size() == kFullPingReply;
  status.StatusPercent1 = percentages ? data[6] : 0;
  status.StatusPercent2 = percentages ? data[7] : 0;
}

void ProductControl::TakeControlReply(LocomotiveSlot& slot, const ReplyData& data, bool ack) {
  slot.TakeControlPending = 0;
  if (!ack) {
    TakeControlRefused(slot, data[0], data[1], data.From(2), 4);
    return;
  }
  TakeControlAccepted(slot, Granted{.previous = data.U32(0),
                                    .handle = data[4],
                                    .holdsState = data[5] != 0,
                                    .speed = static_cast<std::int16_t>(data.U16(6)),
                                    .direction = data[8],
                                    .functions = data.U16(9),
                                    .userLoad = data.size() == kFullTakeControlReply ? data[13] : 0,
                                    .buttonSetupVersion = data.U16(11)});
}

void ProductControl::TakeControlRefused(LocomotiveSlot& slot, std::uint8_t reason,
                                        std::uint8_t count, std::span<const std::uint8_t> addresses,
                                        std::size_t width) {
  nakReceived_ = true;
  if (std::exchange(slot.PushState, std::uint8_t{0}) != 0) slot.SlotStatus |= kSlotRetakeRefused;
  switch (reason) {
    case kNakStorageBusy:
    case kNakLocomotiveBusy:
      slot.SlotStatus |= kSlotBusy;
      break;
    case kNakBadPassword:
      slot.SlotStatus |= kSlotBadPassword;
      break;
    case kNakBadLink: {
      slot.SlotStatus |= kSlotBadLink;
      // A list longer than a link can be is not kept at all.
      ReportedLink.count = count <= kMaxLinkMembers ? count : 0;
      const RfDataReader in(addresses);
      for (std::size_t i = 0; i < ReportedLink.count; ++i) {
        ReportedLink.addresses[i] = width == 4 ? in.U32(width * i) : in.U16(width * i);
      }
      break;
    }
    default:
      break;
  }
}

void ProductControl::TakeControlAccepted(LocomotiveSlot& slot, const Granted& granted) {
  slot.ControlHandle = granted.handle;
  if (IsSelected(slot)) ButtonSetupVersion = granted.buttonSetupVersion;
  // A locomotive without a state of its own gets ours.
  if (!granted.holdsState) {
    slot.PushState = 1;
    MarkAnswered(slot);
  }
  if (slot.PushState != 0) {
    slot.PushState = 0;
    SendFullState(slot);
    return;
  }
  MarkAnswered(slot);
  const std::uint32_t own = radio_ ? radio_->Usb.ControllerAddress() : 0;
  if (granted.previous != own && granted.previous != kRfBroadcastAddress) {
    SendReleaseControl(granted.previous, slot.SlotAddress);
  }
  slot.Speed = std::clamp<std::int32_t>(granted.speed, 0, 1000);
  const bool leadOfSelected =
      SelectedLocomotive != nullptr && slot.SlotIndex == SelectedLocomotive->LinkFirst;
  if ((IsSelected(slot) || leadOfSelected) && knobTarget_ != nullptr) {
    knobValue_ = static_cast<std::uint16_t>(*knobTarget_);
  }
  slot.Direction = granted.direction;
  slot.Functions = granted.functions;
  if (granted.userLoad) slot.UserLoad = *granted.userLoad;
}

// ---- DCC locomotives, answered by the command station -------------------

// The addresses come as DCC addresses, two bytes each.
void ProductControl::DccLinkReply(std::span<const std::uint8_t> data) {
  const RfDataReader in(data);
  const std::uint8_t count = in.U8(1);
  if (count > kMaxLinkMembers) return;
  ReportedLink.linked = in.U8(0);
  ReportedLink.count = count;
  for (std::size_t i = 0; i < count; ++i) ReportedLink.addresses[i] = in.U16(2 + 2 * i);
  LocomotiveEvents |= kEventLinkReport;
}

// A reply naming a DCC address no slot holds changes no slot.
void ProductControl::DccTakeControlReply(bool ack, std::span<const std::uint8_t> data) {
  const RfDataReader in(data);
  if (!ack) {
    nakReceived_ = true;
    LocomotiveSlot* slot = LocomotiveSlotFind(in.U16(1));
    if (slot == nullptr || !slot->IsDcc()) return;
    slot->TakeControlPending = 0;
    TakeControlRefused(*slot, in.U8(0), in.U8(3), data.size() > 4 ? data.subspan(4) : data.last(0),
                       4);
    return;
  }
  LocomotiveSlot* slot = LocomotiveSlotFind(in.U16(0));
  if (slot == nullptr || !slot->IsDcc()) return;
  slot->TakeControlPending = 0;
  slot->Responding = 1;
  TakeControlAccepted(*slot, Granted{.previous = in.U32(2),
                                     .handle = in.U8(6),
                                     .holdsState = in.U8(7) != 0,
                                     .speed = static_cast<std::int16_t>(in.U16(8)),
                                     .direction = in.U8(10),
                                     .functions = in.U16(11),
                                     .userLoad = std::nullopt,
                                     .buttonSetupVersion = in.U16(13)});
}

// A station that restarted no longer knows the locomotive as ours and
// refuses its commands: it is announced again and given our state, as a
// radio locomotive is after its restart; a refusal of that ends control.
void ProductControl::DccLocomotiveForgotten(std::uint16_t dccAddress) {
  LocomotiveSlot* slot = LocomotiveSlotFind(dccAddress);
  if (slot == nullptr || !slot->IsDcc() || slot->TakeControlPending != 0) return;
  slot->PushState = 1;
  TakeControl(*slot, false);
}

void ProductControl::DccStationNotResponding() {
  for (LocomotiveSlot& slot : LocomotiveSlots) {
    if (slot.InUse != 0 && slot.IsDcc()) slot.Responding = 0;
  }
}

// Only answers about the selected locomotive fill its records.
void ProductControl::GetConfigurationReply(LocomotiveSlot& slot, const ReplyData& data) {
  if (!IsSelected(slot)) return;
  zk::LocomotiveEvents events{LocomotiveEvents};
  const int item = StoreLocomotiveConfiguration(data.From(0).first(data.size()),
                                                LocomotiveConfiguration, ButtonDefinitions, events);
  LocomotiveEvents = events.bits;
  if (item == kLocoConfigButton) slot.SlotStatus |= kSlotButtonArrived;
  if (item == kLocoConfigAccessoryScreen) AccessoryScreenMarks |= kLocoScreenNameArrived;
}

// [h][0] starts the store, which the locomotive may refuse; [h][1] asks how
// far it got: [1][status].
void ProductControl::SaveConfigurationReply(LocomotiveSlot& slot, const RfCommandSlot& command,
                                            const ReplyData& data, bool ack) {
  const bool store = command.length >= 2 && command.data[1] == 0;
  if (store) {
    if (!ack && data[0] != kNakNotControllingDevice) slot.SlotStatus |= kSlotStoreRefused;
    return;
  }
  if (ack && data.size() >= 2 && data[0] == 1) StoreStatus = data[1];
}

// File lists that do not fit the 32 bytes kept are ignored: [0][n][n ids]
// for sounds, [item][n][n ids][n attributes] for light effects and pictures.
void ProductControl::GetDataReply(LocomotiveSlot& slot, const ReplyData& data) {
  const std::uint8_t item = data[0];
  if (item == kLocoGetSoundFiles || item == kLocoGetLightFiles || item == kLocoGetPictureFiles) {
    const std::size_t n = data[1];
    const std::size_t kept = 1 + (item == kLocoGetSoundFiles ? n : 2 * n);
    if (kept >= LocomotiveDataReply.size()) return;
    LocomotiveDataReply.fill(0);
    const std::span<const std::uint8_t> list = data.From(1).first(kept);
    std::copy(list.begin(), list.end(), LocomotiveDataReply.begin());
    slot.SlotStatus |= kSlotFileListArrived;
    return;
  }
  if (item == kLocoGetAccessoryOutputs) {
    if (!IsSelected(slot)) return;
    AccessoryOutputWord = data.U16(1);
    AccessoryScreenMarks |= kLocoOutputWordArrived;
    return;
  }
  if (item != kLocoGetLink) return;
  const std::uint8_t count = data[2];
  if (count > kMaxLinkMembers) return;
  ReportedLink.linked = data[1];
  ReportedLink.count = count;
  for (std::size_t i = 0; i < count; ++i) ReportedLink.addresses[i] = data.U32(3 + 4 * i);
  LocomotiveEvents |= kEventLinkReport;
}

// The name, NUL-terminated, at most 31 characters.
void ProductControl::FileNameReply(LocomotiveSlot& slot, const ReplyData& data) {
  LocomotiveDataReply.fill(0);
  const std::size_t length = std::min(data.size(), LocomotiveDataReply.size() - 1);
  const std::span<const std::uint8_t> name = data.From(0).first(length);
  std::copy(name.begin(), name.end(), LocomotiveDataReply.begin());
  slot.SlotStatus |= kSlotFileNameArrived;
}

// [3][r0][r1][r2]: r0 = 1 while the measurement runs; the page reads the
// result from the bytes.
void ProductControl::MotorTestAnswer(LocomotiveSlot& slot, const ReplyData& data) {
  MotorTestReply = {data[1], data[2], data[3]};
  slot.SlotStatus |= kSlotMotorTestArrived;
}

void ProductControl::MarkAnswered(const LocomotiveSlot& slot) {
  for (std::size_t i = 0; i < LinkBuildMembers(); ++i) {
    if (linkBuild_[i] == &slot) answered_[i] = true;
  }
}

// Only the locomotive the knob drives counts: the selected one, or the lead
// of its link.
void ProductControl::ControlTakenAway(const LocomotiveSlot& slot) {
  if (SelectedLocomotive == nullptr) return;
  const LocomotiveSlot* driven =
      LinkSize(*SelectedLocomotive) > 0 ? LinkLead(*SelectedLocomotive) : SelectedLocomotive;
  if (driven->SlotAddress == slot.SlotAddress) LocomotiveEvents |= kEventControlTakenAway;
}

RfRouteBytes ProductControl::RfTargetRoutes(std::uint8_t productIndex) {
  LocomotiveSlot& slot = SlotAt(productIndex);
  return {&slot.LastGoodRoute, &slot.RouteRotation};
}

void ProductControl::RfMarkNotResponding(std::uint32_t address) {
  if (LocomotiveSlot* slot = LocomotiveSlotFind(address)) slot->Responding = 0;
}

void ProductControl::RfClearPingRegistrations() {
  for (LocomotiveSlot& slot : LocomotiveSlots) slot.PingRegistered = 0;
}

}  // namespace zk
