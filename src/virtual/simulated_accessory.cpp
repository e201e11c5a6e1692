/*
 * Simulates a four-output accessory module on the virtual air. The constructor registers one
 * handler per radio command, and each handler reads the command's data bytes, reads or changes the
 * module's state, and answers with an ACK or NAK through the reply. Switching goes through
 * SetOutputs, which stamps each changed output's time so that OutputStates reports it as moving
 * until the activation time has passed. Configuration edits land in settings_, and saved_ holds
 * the copy that KeepSettings and RestoreSettings exchange with it. SetData and SetConfiguration
 * act only after Controlled accepts the command.
 */
#include "virtual/simulated_accessory.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

// The least data length registered for TAKE_CONTROL.
constexpr std::size_t kTakeControlData = 17;

// Configuration item numbers, read from data[0] by GET_CONFIGURATION and from data[1] by
// SET_CONFIGURATION.
enum Item : std::uint8_t {
  kItemName = 0,
  kItemPicture = 1,
  kItemPassword = 2,
  kItemStyles = 3,
  kItemOutputNames = 4,
  kItemTurnoutType = 5,
  kItemOptions = 6,
  kItemActivationTime = 7,
  kItemPowerUpTime = 8,
  kItemVolume = 10,
  kItemScreen = 100,
};
// Item 0 is the sound list for GET_DATA but the outputs for SET_DATA, which is why two names share
// the value 0.
enum DataItem : std::uint8_t {
  kDataSounds = 0,
  kDataLights = 1,
  kDataPictures = 2,
  kDataOutputStates = 4,
  kDataFaultWord = 5,
  kDataOutputs = 0,
  kDataOutputWord = 100,
};

// Positions as the PING reports them.
constexpr std::uint8_t kMoving = 0;
constexpr std::uint8_t kPositionClear = 1;
constexpr std::uint8_t kPositionSet = 2;

// Only these two model strings get a volume. Any other model reads volume 0 and ignores writes to
// it.
bool HasSound(std::string_view model) {
  return model == "XT-1S" || model == "XT-2S";
}

// Collects bytes from index at until it meets a zero byte, the end of the data, or max characters,
// whichever comes first. With 'A', 'B', 0 starting at 2, it returns "AB". An at past the end gives
// an empty string.
std::string Text(const ProductCommand& command, std::size_t at, std::size_t max) {
  std::string text;
  for (std::size_t i = at; i < command.data.size() && command.data[i] != 0 && text.size() < max;
       ++i) {
    text.push_back(static_cast<char>(command.data[i]));
  }
  return text;
}

}  // namespace

SimulatedAccessory::SimulatedAccessory(VirtualAir& air, const ProductDescription& spec)
    : SimulatedDevice(air, spec), sound_(HasSound(spec.model)) {
  settings_.picture = spec.picture;
  // An activationTime reading outside 100..8000 is clamped, so a reading of 50 starts the module
  // at 100. The 2000 passed to Reading is the fallback.
  settings_.activationTime = static_cast<std::uint16_t>(
      std::clamp<std::int64_t>(Reading("activationTime", 2000), 100, 8000));
  // Spreads power-up times by the low four address bits, using integer division: nibble 0 gives
  // 500, nibble 8 gives 500 + 36000/16 = 2750, and nibble 15 gives 500 + 67500/16 = 4718.
  settings_.powerUpTime = static_cast<std::uint16_t>(500 + ((spec.address & 0xF) * 4500) / 16);
  // saved_ starts equal to these built settings, so a restore before any save brings them back
  // rather than the struct defaults.
  saved_ = settings_;
  // Each handler is registered with the least number of data bytes its indexing relies on. For
  // example, SET_DATA gets 3 because it reads data[1] and data[2].
  Answers(COMMAND_PING, 0, &SimulatedAccessory::Ping);
  Answers(COMMAND_TAKE_CONTROL, kTakeControlData, &SimulatedAccessory::TakeControl);
  Answers(COMMAND_SET_DATA, 3, &SimulatedAccessory::SetData);
  Answers(COMMAND_GET_DATA, 1, &SimulatedAccessory::GetData);
  Answers(COMMAND_GET_CONFIGURATION, 1, &SimulatedAccessory::GetConfiguration);
  Answers(COMMAND_SET_CONFIGURATION, 3, &SimulatedAccessory::SetConfiguration);
  Answers(COMMAND_SAVE_CONFIGURATION, 2, &SimulatedAccessory::SaveConfiguration);
}

void SimulatedAccessory::Restart() {
  // The base reset runs first. The output bits, movement flags and screen word then return to
  // zero, and the next take control reports no held state.
  RestartDevice();
  holdsState_ = false;
  outputs_ = 0;
  moving_ = {};
  outputWord_ = 0;
}

std::uint8_t SimulatedAccessory::OutputStates() const {
  std::uint8_t states = 0;
  for (std::size_t n = 0; n < kOutputs; ++n) {
    std::uint8_t position = (outputs_ >> n) & 1u ? kPositionSet : kPositionClear;
    // An output reads as moving while less than settings_.activationTime has passed since
    // SetOutputs changed it. moving_ stays set afterwards, so only this elapsed-time test ends the
    // moving report.
    if (moving_[n] && Now() - movedAt_[n] < settings_.activationTime) position = kMoving;
    // With outputs_ 0b0101 and nothing moving, outputs 1 and 3 report 2 and outputs 2 and 4 report
    // 1, giving 2 | 1<<2 | 2<<4 | 1<<6 = 0x66.
    states = static_cast<std::uint8_t>(states | (position << (2 * n)));
  }
  return states;
}

void SimulatedAccessory::SetOutputs(std::uint8_t outputs) {
  for (std::size_t n = 0; n < kOutputs; ++n) {
    // Only outputs whose bit differs from the current state restart their movement timer. Writing
    // the same outputs again leaves their timing untouched.
    if (((outputs ^ outputs_) >> n) & 1u) {
      moving_[n] = true;
      movedAt_[n] = Now();
    }
  }
  // Only the four output bits are kept, and higher bits of the command byte are dropped.
  outputs_ = static_cast<std::uint8_t>(outputs & 0x0F);
}

// ACK [fault low][output states][fault high].
void SimulatedAccessory::Ping(const ProductCommand& command, ProductReply& reply) {
  // When PingFromController refuses the command, the answer is kNakFailReset with no status.
  if (!PingFromController(command)) {
    reply.Nak(kNakFailReset);
    return;
  }
  const std::uint16_t faults = FaultWord();
  const std::array<std::uint8_t, 3> status{static_cast<std::uint8_t>(faults), OutputStates(),
                                           static_cast<std::uint8_t>(faults >> 8)};
  reply.Ack(status);
}

// ACK [previous controller u32][handle][holds a state][outputs].
void SimulatedAccessory::TakeControl(const ProductCommand& command, ProductReply& reply) {
  // The password is checked before the storage test, so a wrong password gets kNakBadPassword even
  // while storing.
  if (!PasswordMatches(command)) {
    reply.Nak(kNakBadPassword);
    return;
  }
  if (Storing()) {
    reply.Nak(kNakStorageBusy);
    return;
  }
  const SimulatedControl::Grant grant = Take(command);
  std::array<std::uint8_t, 7> answer{};
  PutU32(answer, 0, grant.previous);
  answer[4] = grant.handle;
  // Reads whether a take control already happened since the last restart before holdsState_ is
  // set. The first take control after a restart therefore reports 0, and later ones report 1.
  answer[5] = holdsState_ ? 1 : 0;
  answer[6] = outputs_;
  holdsState_ = true;
  reply.Ack(answer);
}

// [h][0][outputs] or [h][100][word u16].
void SimulatedAccessory::SetData(const ProductCommand& command, ProductReply& reply) {
  // The item sits at data[1], after the handle. Other items, and a word item shorter than 4 bytes,
  // return without any reply.
  const std::uint8_t item = command.data[1];
  if (item == kDataOutputs) {
    if (!Controlled(command, reply)) return;
    SetOutputs(command.data[2]);
  } else if (item == kDataOutputWord && command.data.size() >= 4) {
    if (!Controlled(command, reply)) return;
    // The screen button word is read as a 16-bit value from data[2..3].
    outputWord_ = GetU16(command.data, 2);
  } else {
    return;
  }
  reply.Ack();
}

// ACK [item][value...]; an item it does not have reads as [item][0].
void SimulatedAccessory::GetData(const ProductCommand& command, ProductReply& reply) {
  // Here the item sits at data[0] and no control check is made.
  const std::uint8_t item = command.data[0];
  RfCommandData answer;
  answer.U8(item);
  switch (item) {
    // File list items are answered by FileList, so they return before the shared ACK below.
    case kDataSounds:
      FileList(item, "Sound", reply);
      return;
    case kDataLights:
      FileList(item, "Light Effect", reply);
      return;
    case kDataPictures:
      FileList(item, "Picture", reply);
      return;
    case kDataOutputStates:
      answer.U8(OutputStates());
      break;
    case kDataFaultWord:
      answer.U16(FaultWord());
      break;
    case kDataOutputWord:
      answer.U16(outputWord_);
      break;
    default:
      answer.U8(0);
      break;
  }
  reply.Ack(answer.Bytes());
}

void SimulatedAccessory::GetConfiguration(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t item = command.data[0];
  RfCommandData answer;
  answer.U8(item);
  switch (item) {
    case kItemName:
      // Text items are capped at one character less than their field.
      answer.Text(name_.c_str(), kNameField - 1);
      break;
    case kItemPicture:
      answer.Text(settings_.picture.c_str(), kNameField - 1);
      break;
    case kItemPassword:
      answer.Text(password_.c_str(), kPasswordField - 1);
      break;
    case kItemStyles:
      for (const std::uint8_t style : settings_.styles) answer.U8(style);
      break;
    case kItemOutputNames:
      for (const auto& name : settings_.names) answer.Field(name.data(), kOutputName);
      break;
    case kItemTurnoutType:
      answer.U8(settings_.turnoutType);
      break;
    case kItemOptions:
      answer.U16(settings_.options);
      break;
    case kItemActivationTime:
      answer.U16(settings_.activationTime);
      break;
    case kItemPowerUpTime:
      answer.U16(settings_.powerUpTime);
      break;
    case kItemVolume:
      // Models without sound read a volume of 0.
      answer.U8(sound_ ? settings_.volume : 0);
      break;
    case kItemScreen:
      answer.Text(spec_.screen.c_str(), kNameField - 1);
      break;
    default:
      answer.U8(0);
      break;
  }
  reply.Ack(answer.Bytes());
}

// [h][item][value...], kept within what the module can do.
void SimulatedAccessory::SetConfiguration(const ProductCommand& command, ProductReply& reply) {
  // Every item needs control. The item is data[1] and its value starts at data[2]. Unknown items
  // are still acknowledged, with no change.
  if (!Controlled(command, reply)) return;
  const auto value = command.data.subspan(2);
  switch (command.data[1]) {
    case kItemName:
      name_ = Text(command, 2, kNameField - 1);
      break;
    case kItemPicture:
      settings_.picture = Text(command, 2, kNameField - 1);
      break;
    case kItemPassword:
      password_ = Text(command, 2, kPasswordField - 1);
      break;
    case kItemStyles:
      // Takes up to four style bytes, each capped at 2. Styles with no byte sent keep their old
      // value.
      for (std::size_t n = 0; n < kOutputs && n < value.size(); ++n) {
        settings_.styles[n] = std::min<std::uint8_t>(value[n], 2);
      }
      break;
    case kItemOutputNames:
      for (std::size_t n = 0; n < kOutputs; ++n) {
        // Each output name is a 12-byte field starting at 2 + 12n, read up to 11 characters. The
        // array is zeroed first, so a shorter name leaves none of the old name's characters
        // behind.
        const std::string name = Text(command, 2 + kOutputName * n, kOutputName - 1);
        settings_.names[n] = {};
        std::copy(name.begin(), name.end(), settings_.names[n].begin());
      }
      break;
    case kItemTurnoutType:
      settings_.turnoutType = std::min<std::uint8_t>(value[0], 2);
      break;
    case kItemOptions:
      // A single value byte sets options to that byte. Two or more bytes are read as a 16-bit
      // value.
      settings_.options = value.size() >= 2 ? GetU16(value, 0) : value[0];
      break;
    case kItemActivationTime:
      // Values shorter than two bytes are ignored. Others are clamped, so 9000 becomes 8000 and 50
      // becomes 100.
      if (value.size() >= 2) {
        settings_.activationTime = std::clamp<std::uint16_t>(GetU16(value, 0), 100, 8000);
      }
      break;
    // Power-up time is clamped to 500..5000 in the same way.
    case kItemPowerUpTime:
      if (value.size() >= 2)
        settings_.powerUpTime = std::clamp<std::uint16_t>(GetU16(value, 0), 500, 5000);
      break;
    case kItemVolume:
      // Volume changes only on sound models and is clamped to 20..100, so 5 becomes 20.
      if (sound_) settings_.volume = std::clamp<std::uint8_t>(value[0], 20, 100);
      break;
    default:
      break;
  }
  reply.Ack();
}

void SimulatedAccessory::SaveConfiguration(const ProductCommand& command, ProductReply& reply) {
  // KeepSettings copies settings_ into saved_, and RestoreSettings copies saved_ back.
  Save(command, reply, false);
}

bool SimulatedAccessory::SetOwnStatus(std::string_view field, std::int64_t value) {
  // The spec change is validated first through RefusedSetting. Only then is an activationTime
  // reading applied to the live settings, clamped to 100..8000. It acts at once but is not copied
  // into saved_.
  if (!SetSpecStatus(spec_, field, value, &RefusedSetting)) return false;
  if (field == "readings.activationTime") {
    settings_.activationTime =
        static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 100, 8000));
  }
  return true;
}

void SimulatedAccessory::DescribeState(nlohmann::json& state) const {
  SimulatedDevice::DescribeState(state);
  state["outputs"] = outputs_;
  nlohmann::json positions = nlohmann::json::array();
  // Each position is that output's two-bit field from OutputStates: 0 moving, 1 clear, 2 set.
  for (std::size_t n = 0; n < kOutputs; ++n) positions.push_back((OutputStates() >> (2 * n)) & 3u);
  state["positions"] = positions;
  state["outputWord"] = outputWord_;
  state["picture"] = settings_.picture;
  state["turnoutType"] = settings_.turnoutType;
  state["options"] = settings_.options;
  state["activationTime"] = settings_.activationTime;
  state["powerUpTime"] = settings_.powerUpTime;
  // The volume is listed only for sound models.
  if (sound_) state["volume"] = settings_.volume;
  state["faults"] = {{"faultWord", FaultWord()}};
}

}  // namespace zk
