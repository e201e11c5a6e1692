/*
 * Simulates an EBX power supply on the virtual air. The constructor registers one handler per
 * command with the fewest data bytes that handler reads, and each handler fills a ProductReply
 * with an ACK, a NAK or nothing. The output state (on, plus a second flag) changes only through
 * SET_DATA under an accepted control handle, and Restart clears it. The readings take the layout's
 * values while the output is on and read 0 while it is off. Name and password change through
 * SET_CONFIGURATION, the option only on the EBX-75, and SaveConfiguration passes the output state
 * to the device's store.
 */
#include "virtual/simulated_power_supply.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "products/product_catalogue.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

constexpr std::size_t kTakeControlData = 17;
// Bits of the flags byte, shared by SET_DATA item 0 and the last byte of the TAKE_CONTROL answer.
constexpr std::uint8_t kOutputOn = 0x01;
constexpr std::uint8_t kFlag2 = 0x02;

enum Item : std::uint8_t {
  kItemName = 0,
  kItemText = 1,
  kItemPassword = 2,
  kItemOption = 3,
};
// Set and get items reuse the numbers 0 and 1 because SET_DATA and GET_DATA read them separately.
enum DataItem : std::uint8_t {
  kSetState = 0,
  kSetOutput = 1,
  kGetLevel = 0,
  kGetPercent = 1,
};

// A 40 % load and a level of 140 on a supply that is switched on.
constexpr std::int64_t kPercentOn = 40;
// Handed to Reading as the value to use when the layout gives none.
constexpr std::int64_t kLevelOn = 140;

// The text value of a SET_CONFIGURATION: [h][item][text NUL], cut to `max`.
std::string ConfigurationText(const ProductCommand& command, std::size_t max) {
  std::string text;
  // Starts at 2 to skip handle and item, and stops at a NUL, at the end of the data or at `max`
  // characters, so a missing NUL is fine: [h][0]'A''B'[0] gives "AB".
  for (std::size_t i = 2; i < command.data.size() && command.data[i] != 0 && text.size() < max;
       ++i) {
    text.push_back(static_cast<char>(command.data[i]));
  }
  return text;
}

}  // namespace

SimulatedPowerSupply::SimulatedPowerSupply(VirtualAir& air, const ProductDescription& spec)
    : SimulatedDevice(air, spec), ebx75_(PowerSupplyIsEbx75(spec.model)) {
  Answers(COMMAND_PING, 0, &SimulatedPowerSupply::Ping);
  Answers(COMMAND_TAKE_CONTROL, kTakeControlData, &SimulatedPowerSupply::TakeControl);
  Answers(COMMAND_SET_DATA, 3, &SimulatedPowerSupply::SetData);
  Answers(COMMAND_GET_DATA, 1, &SimulatedPowerSupply::GetData);
  Answers(COMMAND_GET_CONFIGURATION, 1, &SimulatedPowerSupply::GetConfiguration);
  Answers(COMMAND_SET_CONFIGURATION, 3, &SimulatedPowerSupply::SetConfiguration);
  Answers(COMMAND_SAVE_CONFIGURATION, 2, &SimulatedPowerSupply::SaveConfiguration);
}

std::optional<std::uint8_t> SimulatedPowerSupply::UpdateRefusal() const {
  // A switched-on output refuses as busy before the device's own refusals are asked.
  if (outputOn_) return kNakBusy;
  return SimulatedDevice::UpdateRefusal();
}

void SimulatedPowerSupply::Restart() {
  RestartDevice();
  outputOn_ = false;
  flag2_ = false;
}

std::uint8_t SimulatedPowerSupply::PercentReading() const {
  return outputOn_ ? static_cast<std::uint8_t>(Reading("percent", kPercentOn)) : 0;
}

std::uint8_t SimulatedPowerSupply::LevelReading() const {
  return outputOn_ ? static_cast<std::uint8_t>(Reading("level", kLevelOn)) : 0;
}

// ACK [fault byte][percent][level]; NAK [1] when no controller had it since
// it started.
void SimulatedPowerSupply::Ping(const ProductCommand& command, ProductReply& reply) {
  if (!PingFromController(command)) {
    reply.Nak(kNakFailReset);
    return;
  }
  const std::array<std::uint8_t, 3> status{static_cast<std::uint8_t>(Fault("faultWord")),
                                           PercentReading(), LevelReading()};
  reply.Ack(status);
}

// ACK [previous controller u32][handle][output flags].
void SimulatedPowerSupply::TakeControl(const ProductCommand& command, ProductReply& reply) {
  // The password is checked before the store, so a wrong password reads as such even while
  // storing.
  if (!PasswordMatches(command)) {
    reply.Nak(kNakBadPassword);
    return;
  }
  if (Storing()) {
    reply.Nak(kNakStorageBusy);
    return;
  }
  const SimulatedControl::Grant grant = Take(command);
  std::array<std::uint8_t, 6> answer{};
  // Bytes 0-3 hold the previous controller, 4 the handle and 5 the flags: output on with flag2 set
  // gives 0x03.
  PutU32(answer, 0, grant.previous);
  answer[4] = grant.handle;
  answer[5] = static_cast<std::uint8_t>((outputOn_ ? kOutputOn : 0) | (flag2_ ? kFlag2 : 0));
  reply.Ack(answer);
}

// [h][0][flags] or [h][1][on].
void SimulatedPowerSupply::SetData(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t item = command.data[1];
  // Unknown items leave the reply empty, so nothing is sent, and the handle is not checked for
  // them.
  if (item != kSetState && item != kSetOutput) return;
  if (!Controlled(command, reply)) return;
  const std::uint8_t value = command.data[2];
  if (item == kSetState) {
    // Item 0 sets both flags from the mask (0x02 turns the output off and flag2 on), while item 1
    // leaves flag2 as it was.
    outputOn_ = (value & kOutputOn) != 0;
    flag2_ = (value & kFlag2) != 0;
  } else {
    outputOn_ = value != 0;
  }
  reply.Ack();
}

// ACK [item][value]; an item it does not have reads 0.
void SimulatedPowerSupply::GetData(const ProductCommand& command, ProductReply& reply) {
  // Reads need no control handle.
  const std::uint8_t item = command.data[0];
  std::uint8_t value = 0;
  if (item == kGetLevel) value = LevelReading();
  if (item == kGetPercent) value = PercentReading();
  const std::array<std::uint8_t, 2> answer{item, value};
  reply.Ack(answer);
}

void SimulatedPowerSupply::GetConfiguration(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t item = command.data[0];
  RfCommandData answer;
  answer.U8(item);
  switch (item) {
    case kItemName:
      // Capped at one less than the field size, the same cap SetConfiguration applies when
      // writing.
      answer.Text(name_.c_str(), kNameField - 1);
      break;
    case kItemText:
      answer.Text("", 0);
      break;
    case kItemPassword:
      answer.Text(password_.c_str(), kPasswordField - 1);
      break;
    case kItemOption:
      answer.U8(option_);
      break;
    default:
      // Unknown items answer with their item number and a single 0.
      answer.U8(0);
      break;
  }
  reply.Ack(answer.Bytes());
}

// [h][item][value...]: the name, the password, and on the EBX-75 its option.
void SimulatedPowerSupply::SetConfiguration(const ProductCommand& command, ProductReply& reply) {
  // The handle is checked first; an unknown item is still ACKed with nothing changed.
  if (!Controlled(command, reply)) return;
  switch (command.data[1]) {
    case kItemName:
      name_ = ConfigurationText(command, kNameField - 1);
      break;
    case kItemPassword:
      password_ = ConfigurationText(command, kPasswordField - 1);
      break;
    case kItemOption:
      // Any nonzero byte stores 1; other models ACK without keeping it.
      if (ebx75_) option_ = command.data[2] != 0 ? 1 : 0;
      break;
    default:
      break;
  }
  reply.Ack();
}

// A supply stores its settings only with its output off.
void SimulatedPowerSupply::SaveConfiguration(const ProductCommand& command, ProductReply& reply) {
  Save(command, reply, outputOn_);
}

void SimulatedPowerSupply::DescribeState(nlohmann::json& state) const {
  SimulatedDevice::DescribeState(state);
  state["outputOn"] = outputOn_;
  state["outputFlag2"] = flag2_;
  state["option"] = option_;
  nlohmann::json faults = nlohmann::json::object();
  for (const DeviceSetting& fault : kFaults) faults[fault.name] = Fault(fault.name);
  state["faults"] = faults;
  // These go through the same zeroing as the PING, so an off supply shows 0 here too.
  state["readings"] = {{"percent", PercentReading()}, {"level", LevelReading()}};
}

}  // namespace zk
