/*
 * Simulates a DCC command station and the locomotives listed in its description. The constructor
 * wraps each member handler in a lambda and registers it with the least data length it reads.
 * Station commands act on the output, name, picture and password, while DCC commands act on one
 * entry of locomotives_. Each locomotive carries its own controller, handle and relaying address;
 * TakeLocomotive sets these, and Driven checks them before speed, direction, function or link
 * changes apply. Links are stored as a shared lead address across member entries, and LinkOf
 * rebuilds the member list from them.
 */
#include "virtual/simulated_dcc_station.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

// Used only to size the TAKE_CONTROL minimum, as kPasswordAt + kPasswordField bytes.
constexpr std::size_t kPasswordAt = 4;
// Speeds above this are capped, so 1500 becomes 1000.
constexpr std::uint16_t kMaxSpeed = 1000;

// Command 47: [DCC address][controller][count][count x (DCC address, handle)].
constexpr std::size_t kTakeCountAt = 6;
// Members start after the count byte and take 3 bytes each, so a count n needs 7 + 3n bytes.
constexpr std::size_t kTakeMembersAt = 7;
constexpr std::size_t kMemberBytes = 3;
// A count of 1 asks to leave a link; it is not a one-member link.
constexpr std::uint8_t kUnlinkRequest = 1;

// Item 1 holds the picture text.
constexpr std::uint8_t kItemName = 0;
constexpr std::uint8_t kItemText = 1;
constexpr std::uint8_t kItemPassword = 2;
constexpr std::uint8_t kDataLevel = 0;
constexpr std::uint8_t kDataPercent = 1;

}  // namespace

std::string SimulatedDccStation::RefusedSetting(const ProductDescription& spec) {
  return RefusedDeviceSetting(spec, kFaults, kReadings);
}

SimulatedDccStation::SimulatedDccStation(VirtualAir& air, const ProductDescription& spec)
    : SimulatedDevice(air, spec), picture_(spec.picture), savedPicture_(picture_) {
  // Locomotives start from the description with only an address and a name; everything else takes
  // the Locomotive defaults.
  for (const DccLocomotiveSpec& loco : spec.dccLocomotives) {
    locomotives_.push_back(Locomotive{.address = loco.address, .name = loco.name});
  }
  using Answer = void (SimulatedDccStation::*)(const ProductCommand&, ProductReply&);
  // Wraps a member-function pointer in a lambda that captures this, so Handle receives a plain
  // callable.
  const auto handle = [this](std::uint8_t code, std::size_t minimum, Answer answer) {
    Handle(code, minimum, [this, answer](const ProductCommand& command, ProductReply& reply) {
      (this->*answer)(command, reply);
    });
  };
  handle(COMMAND_PING, 0, &SimulatedDccStation::Ping);
  handle(COMMAND_TAKE_CONTROL, kPasswordAt + kPasswordField, &SimulatedDccStation::TakeControl);
  handle(COMMAND_GET_CONFIGURATION, 1, &SimulatedDccStation::GetConfiguration);
  handle(COMMAND_SET_CONFIGURATION, 3, &SimulatedDccStation::SetConfiguration);
  handle(COMMAND_SAVE_CONFIGURATION, 2, &SimulatedDccStation::SaveConfiguration);
  handle(COMMAND_SET_DATA, 3, &SimulatedDccStation::SetData);
  handle(COMMAND_GET_DATA, 1, &SimulatedDccStation::GetData);
  handle(COMMAND_DCC_READ_LINK, 2, &SimulatedDccStation::ReadLink);
  // Only the fixed part up to the count byte is required here. The member list is checked against
  // the count inside TakeLocomotive.
  handle(COMMAND_DCC_TAKE_CONTROL, kTakeMembersAt, &SimulatedDccStation::TakeLocomotive);
  handle(COMMAND_DCC_DISSOLVE_LINK, 3, &SimulatedDccStation::DissolveLink);
  handle(COMMAND_DCC_FULL_STATE, 8, &SimulatedDccStation::FullState);
  handle(COMMAND_DCC_SPEED, 5, &SimulatedDccStation::Speed);
  handle(COMMAND_DCC_DIRECTION, 4, &SimulatedDccStation::Direction);
  handle(COMMAND_DCC_FUNCTIONS, 5, &SimulatedDccStation::Functions);
}

std::optional<std::uint8_t> SimulatedDccStation::UpdateRefusal() const {
  // Refuses with kNakBusy while the track output is on; otherwise the base decides.
  if (outputOn_) return kNakBusy;
  return SimulatedDevice::UpdateRefusal();
}

void SimulatedDccStation::Restart() {
  RestartDevice();
  outputOn_ = false;
  // Each locomotive returns to the defaults, keeping only its address and name: speed 0, direction
  // 1, and no controller, handle or link.
  for (Locomotive& loco : locomotives_)
    loco = Locomotive{.address = loco.address, .name = loco.name};
}

SimulatedDccStation::Locomotive* SimulatedDccStation::OnTrack(std::uint16_t address) {
  // Returns the first locomotive with that address, or nullptr.
  const auto it = std::ranges::find(locomotives_, address, &Locomotive::address);
  return it == locomotives_.end() ? nullptr : &*it;
}

const SimulatedDccStation::Locomotive* SimulatedDccStation::Find(std::uint16_t address) const {
  // Reuses OnTrack through a const_cast. The result is returned as const.
  return const_cast<SimulatedDccStation*>(this)->OnTrack(address);
}

std::int64_t SimulatedDccStation::Setting(const std::map<std::string, std::int64_t>& given,
                                          const char* name) const {
  const auto it = given.find(name);
  // A missing fault or reading reads as 0.
  return it == given.end() ? 0 : it->second;
}

// ---- The station -----------------------------------------------------------

void SimulatedDccStation::Ping(const ProductCommand& command, ProductReply& reply) {
  if (!PingFromController(command)) {
    reply.Nak(kNakFailReset);
    return;
  }
  // ACK [fault word u16][percent][level].
  RfCommandData data;
  data.U16(static_cast<std::uint16_t>(Setting(spec_.faults, "faultWord")));
  data.U8(static_cast<std::uint8_t>(Setting(spec_.readings, "percent")));
  data.U8(static_cast<std::uint8_t>(Setting(spec_.readings, "level")));
  reply.Ack(data.Bytes());
}

void SimulatedDccStation::TakeControl(const ProductCommand& command, ProductReply& reply) {
  if (!PasswordMatches(command)) {
    reply.Nak(kNakBadPassword);
    return;
  }
  if (Storing()) {
    reply.Nak(kNakStorageBusy);
    return;
  }
  const SimulatedControl::Grant grant = TakeNamed(command);
  RfCommandData data;
  // ACK [previous controller u32][handle][output on].
  data.U32(grant.previous).U8(grant.handle).U8(outputOn_ ? 1 : 0);
  reply.Ack(data.Bytes());
}

void SimulatedDccStation::GetConfiguration(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t item = command.data[0];
  RfCommandData data;
  data.U8(item);
  switch (item) {
    case kItemName:
      data.Text(name_.c_str(), kNameField - 1);
      break;
    case kItemText:
      data.Text(picture_.c_str(), kNameField - 1);
      break;
    case kItemPassword:
      data.Text(password_.c_str(), kPasswordField - 1);
      break;
    // Unknown items answer with the item byte alone.
    default:
      break;
  }
  reply.Ack(data.Bytes());
}

void SimulatedDccStation::SetConfiguration(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  std::array<char, kNameField> text{};
  // Text starting at data[2] is read into a kNameField array. The password is then cut to
  // kPasswordField - 1 characters.
  RfDataReader(command.data).Text(2, text);
  switch (command.data[1]) {
    case kItemName:
      name_ = text.data();
      break;
    case kItemText:
      picture_ = text.data();
      break;
    case kItemPassword:
      password_ = std::string(text.data()).substr(0, kPasswordField - 1);
      break;
    default:
      break;
  }
  reply.Ack();
}

// What was set is kept by a power cycle only once stored.
void SimulatedDccStation::SaveConfiguration(const ProductCommand& command, ProductReply& reply) {
  Save(command, reply, false);
}

// Item 0: the output, bit 0.
void SimulatedDccStation::SetData(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  // Only item 0 is known. Any other item gets kNakBadData and leaves the output unchanged.
  if (command.data[1] != 0) {
    reply.Nak(kNakBadData);
    return;
  }
  outputOn_ = (command.data[2] & 1) != 0;
  reply.Ack();
}

void SimulatedDccStation::GetData(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t item = command.data[0];
  RfCommandData data;
  data.U8(item);
  // Unknown items answer with the item byte alone.
  if (item == kDataLevel) data.U8(static_cast<std::uint8_t>(Setting(spec_.readings, "level")));
  if (item == kDataPercent) {
    data.U8(static_cast<std::uint8_t>(Setting(spec_.readings, "percent")));
  }
  reply.Ack(data.Bytes());
}

// ---- Its DCC locomotives ---------------------------------------------------

std::vector<std::uint16_t> SimulatedDccStation::LinkOf(const Locomotive& locomotive) const {
  std::vector<std::uint16_t> link;
  // An unlinked locomotive (lead 0) has an empty link. Otherwise every entry sharing its lead is
  // listed, and the stable partition moves the lead first while keeping the rest in list order.
  // For example, entries 3, 5 and 7 all with lead 5 give 5, 3, 7.
  if (locomotive.lead == 0) return link;
  for (const Locomotive& loco : locomotives_) {
    if (loco.lead == locomotive.lead) link.push_back(loco.address);
  }
  // Lead first.
  std::stable_partition(link.begin(), link.end(),
                        [&](std::uint16_t a) { return a == locomotive.lead; });
  return link;
}

SimulatedDccStation::Locomotive* SimulatedDccStation::Driven(const ProductCommand& command,
                                                             ProductReply& reply) {
  const RfDataReader in(command.data);
  // Driving commands carry the handle at data[0] and the address at data[1..2]. The sender must
  // also match the address the take control came from, so the same handle from another source is
  // refused.
  Locomotive* loco = OnTrack(in.U16(1));
  if (loco == nullptr || loco->via != command.source || loco->handle != in.U8(0)) {
    reply.Nak(kNakBadData);
    return nullptr;
  }
  return loco;
}

// Any reply is read, so a locomotive the track does not hold reads as unlinked.
void SimulatedDccStation::ReadLink(const ProductCommand& command, ProductReply& reply) {
  // ACK [linked 0 or 1][count][count addresses u16].
  const Locomotive* loco = OnTrack(RfDataReader(command.data).U16(0));
  const std::vector<std::uint16_t> link =
      loco != nullptr ? LinkOf(*loco) : std::vector<std::uint16_t>{};
  RfCommandData data;
  data.U8(link.empty() ? 0 : 1).U8(static_cast<std::uint8_t>(link.size()));
  for (std::uint16_t address : link) data.U16(address);
  reply.Ack(data.Bytes());
}

void SimulatedDccStation::TakeLocomotive(const ProductCommand& command, ProductReply& reply) {
  const RfDataReader in(command.data);
  const std::uint16_t address = in.U16(0);
  Locomotive* loco = OnTrack(address);
  const auto refuse = [&](std::uint8_t reason, const std::vector<std::uint16_t>& link) {
    RfCommandData more;
    more.U16(address).U8(static_cast<std::uint8_t>(link.size()));
    for (std::uint16_t member : link) more.U32(member);
    reply.Nak(reason, more.Bytes());
  };
  const std::size_t count = in.U8(kTakeCountAt);
  // Refused as bad data: an unknown address, a count above kMaxLink other than the unlink request,
  // or a member list shorter than 3 bytes per member.
  if (loco == nullptr || (count != kUnlinkRequest && count > kMaxLink) ||
      (count > 1 && !in.Has(kTakeMembersAt, kMemberBytes * count))) {
    refuse(kNakBadData, {});
    return;
  }
  // Count 1 breaks up the locomotive's link: every other member loses its lead, then the
  // locomotive itself does.
  if (count == kUnlinkRequest) {
    for (Locomotive& member : locomotives_) {
      if (loco->lead != 0 && member.lead == loco->lead && &member != loco) member.lead = 0;
    }
    loco->lead = 0;
  } else if (count == 0 && loco->lead != 0) {
    refuse(kNakBadLink, LinkOf(*loco));
    return;
  } else if (count > 1) {
    // The first listed member becomes the lead. Every listed address found on the track is given
    // that lead, and unknown ones are skipped; with members 12, 7 and 9, all three get lead 12.
    const std::uint16_t lead = in.U16(kTakeMembersAt);
    for (std::size_t i = 0; i < count; ++i) {
      if (Locomotive* member = OnTrack(in.U16(kTakeMembersAt + kMemberBytes * i))) {
        member->lead = lead;
      }
    }
  }
  // The old controller is captured before being overwritten. It is reported as kNobody when the
  // same controller takes the locomotive again.
  const std::uint32_t previous = loco->controller;
  loco->controller = in.U32(2);
  loco->via = command.source;
  // Handles count up across all locomotives and skip 0 on wrap, so 255 is followed by 1.
  loco->handle = ++locomotiveHandles_ == 0 ? ++locomotiveHandles_ : locomotiveHandles_;
  RfCommandData data;
  data.U16(address).U32(previous == loco->controller ? SimulatedControl::kNobody : previous);
  data.U8(loco->handle).U8(loco->holdsState ? 1 : 0);
  // ACK [address][previous u32][handle][holds state][speed][direction][functions][u16 0].
  data.U16(loco->speed).U8(loco->direction).U16(loco->functions).U16(0);
  reply.Ack(data.Bytes());
}

void SimulatedDccStation::DissolveLink(const ProductCommand& command, ProductReply& reply) {
  Locomotive* loco = Driven(command, reply);
  if (loco == nullptr) return;
  // Clears the lead of every member, this locomotive included. An unlinked locomotive still gets
  // an ACK, with no change.
  const std::uint16_t lead = loco->lead;
  for (Locomotive& member : locomotives_) {
    if (lead != 0 && member.lead == lead) member.lead = 0;
  }
  reply.Ack();
}

// [DCC address][handle][speed][direction][functions]: the handle comes second.
void SimulatedDccStation::FullState(const ProductCommand& command, ProductReply& reply) {
  const RfDataReader in(command.data);
  Locomotive* loco = OnTrack(in.U16(0));
  // Makes the same checks as Driven, but the handle comes from data[2].
  if (loco == nullptr || loco->via != command.source || loco->handle != in.U8(2)) {
    reply.Nak(kNakBadData);
    return;
  }
  // Speed is capped at kMaxSpeed, only bit 0 of the direction is kept, and all 16 function bits
  // are taken as given.
  loco->speed = std::min(in.U16(3), kMaxSpeed);
  loco->direction = in.U8(5) & 1;
  loco->functions = in.U16(6);
  // holdsState is what the next TakeLocomotive reports for this locomotive.
  loco->holdsState = true;
  reply.Ack();
}

void SimulatedDccStation::Speed(const ProductCommand& command, ProductReply& reply) {
  Locomotive* loco = Driven(command, reply);
  if (loco == nullptr) return;
  // Speed at data[3..4] is capped at kMaxSpeed.
  loco->speed = std::min(RfDataReader(command.data).U16(3), kMaxSpeed);
  loco->holdsState = true;
  reply.Ack();
}

void SimulatedDccStation::Direction(const ProductCommand& command, ProductReply& reply) {
  Locomotive* loco = Driven(command, reply);
  if (loco == nullptr) return;
  // Only bit 0 of data[3] is kept.
  loco->direction = command.data[3] & 1;
  loco->holdsState = true;
  reply.Ack();
}

void SimulatedDccStation::Functions(const ProductCommand& command, ProductReply& reply) {
  Locomotive* loco = Driven(command, reply);
  if (loco == nullptr) return;
  // Replaces all 16 function bits.
  loco->functions = RfDataReader(command.data).U16(3);
  loco->holdsState = true;
  reply.Ack();
}

void SimulatedDccStation::DescribeState(nlohmann::json& state) const {
  SimulatedDevice::DescribeState(state);
  state["picture"] = picture_;
  state["output"] = outputOn_;
  state["faultWord"] = Setting(spec_.faults, "faultWord");
  nlohmann::json locomotives = nlohmann::json::array();
  for (const Locomotive& loco : locomotives_) {
    // controller and lead appear as null when unset, that is, when they are kNobody or 0.
    locomotives.push_back({
        {"address", loco.address},
        {"name", loco.name},
        {"speed", loco.speed},
        {"direction", loco.direction},
        {"functions", loco.functions},
        {"controller", loco.controller == SimulatedControl::kNobody
                           ? nlohmann::json()
                           : nlohmann::json(loco.controller)},
        {"lead", loco.lead == 0 ? nlohmann::json() : nlohmann::json(loco.lead)},
    });
  }
  state["dccLocomotives"] = locomotives;
}

}  // namespace zk
