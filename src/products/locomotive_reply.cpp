// The reply handler of commands sent to locomotives: what their answers
// change in the slots and the records of the selected locomotive.
#include <algorithm>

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
      if (ack) GetDataReply(data);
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
  if (ack) {
    TakeControlAccepted(slot, data);
    return;
  }
  nakReceived_ = true;
  switch (data[0]) {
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
      const std::uint8_t count = data[1];
      ReportedLink.count = count <= kMaxLinkMembers ? count : 0;
      for (std::size_t i = 0; i < ReportedLink.count; ++i) {
        ReportedLink.addresses[i] = data.U32(2 + 4 * i);
      }
      break;
    }
    default:
      break;
  }
}

void ProductControl::TakeControlAccepted(LocomotiveSlot& slot, const ReplyData& data) {
  slot.ControlHandle = data[4];
  if (IsSelected(slot)) ButtonSetupVersion = data.U16(11);
  // A locomotive without a state of its own gets ours.
  if (data[5] == 0) {
    slot.PushState = 1;
    MarkAnswered(slot);
  }
  if (slot.PushState != 0) {
    slot.PushState = 0;
    SendFullState(slot);
    return;
  }
  MarkAnswered(slot);
  const std::uint32_t previous = data.U32(0);
  const std::uint32_t own = radio_ ? radio_->Usb.ControllerAddress() : 0;
  if (previous != own && previous != kRfBroadcastAddress) {
    SendReleaseControl(previous, slot.SlotAddress);
  }
  slot.Speed = std::clamp<std::int32_t>(static_cast<std::int16_t>(data.U16(6)), 0, 1000);
  const bool leadOfSelected =
      SelectedLocomotive != nullptr && slot.SlotIndex == SelectedLocomotive->LinkFirst;
  if ((IsSelected(slot) || leadOfSelected) && knobTarget_ != nullptr) {
    knobValue_ = static_cast<std::uint16_t>(*knobTarget_);
  }
  slot.Direction = data[8];
  slot.Functions = data.U16(9);
  slot.UserLoad = data.size() == kFullTakeControlReply ? data[13] : 0;
}

void ProductControl::GetDataReply(const ReplyData& data) {
  if (data[0] != kLocoGetLink) return;
  const std::uint8_t count = data[2];
  if (count > kMaxLinkMembers) return;
  ReportedLink.linked = data[1];
  ReportedLink.count = count;
  for (std::size_t i = 0; i < count; ++i) ReportedLink.addresses[i] = data.U32(3 + 4 * i);
  LocomotiveEvents |= kEventLinkReport;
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
