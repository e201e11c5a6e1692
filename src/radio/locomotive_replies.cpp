/*
 * Turns a locomotive's reply bytes into the controller's records: the 52-byte button layout in
 * both directions, one configuration item per GET_CONFIGURATION reply, and the TAKE_CONTROL
 * acknowledgement. Fields are read through RfDataReader at fixed offsets, with the item byte first
 * in a configuration reply.
 */
#include "radio/locomotive_replies.h"

#include <algorithm>

namespace zk {

namespace {

constexpr std::int32_t kFullSpeed = 1000;
// 1 item byte plus 21 two-byte points makes 43 bytes.
constexpr std::size_t kSpeedTableReply = 1 + 2 * LocomotiveConfiguration::kSpeedPoints;

void StoreSpeedTable(const RfDataReader& in, LocomotiveConfiguration& configuration,
                     LocomotiveEvents& events) {
  // Only a whole table counts; anything else leaves the straight line.
  const bool whole = in.Size() == kSpeedTableReply;
  for (std::size_t i = 0; i < configuration.SpeedTable.size(); ++i) {
    // The fallback line is 50 * i, so it runs 0, 50, … up to 1000 at i = 20.
    const std::uint16_t straight = static_cast<std::uint16_t>(50 * i);
    const std::uint16_t point = in.U16(1 + 2 * i);
    configuration.SpeedTable[i] =
        whole ? static_cast<std::uint16_t>(std::min<std::int32_t>(point, kFullSpeed)) : straight;
  }
  // A reply of any other length clears the event, so pages do not treat the straight-line fallback
  // as an arrived table.
  if (whole) {
    events.Set(LocomotiveEvents::kSpeedTableArrived);
  } else {
    events.Clear(LocomotiveEvents::kSpeedTableArrived);
  }
}

}  // namespace

ButtonDefinition ReadButtonDefinitionBytes(std::span<const std::uint8_t> bytes) {
  const RfDataReader in(bytes);
  ButtonDefinition button;
  button.ButtonType = in.U8(0);
  button.Momentary = in.U8(1);
  // Text is offered only the first kNameChars + 1 of the 12 chars, which holds the name to its
  // limit; the last char stays 0.
  in.Text(2, std::span(button.ButtonName).first(ButtonDefinition::kNameChars + 1));
  // These offsets must match WriteButtonDefinitionBytes: icon at 14..15, flags at 16, effect from
  // 17, parameters at 49..51.
  button.ButtonIcon = in.U16(14);
  button.ButtonFlags = in.U8(16);
  in.Text(17, std::span(button.ButtonEffect).first(ButtonDefinition::kEffectChars + 1));
  button.ButtonParameter1 = in.U8(49);
  button.ButtonParameter2 = in.U8(50);
  button.ButtonParameter3 = in.U8(51);
  return button;
}

void WriteButtonDefinitionBytes(const ButtonDefinition& button,
                                std::span<std::uint8_t, ButtonDefinition::kBytes> out) {
  // The zero fill comes first, so bytes not written below (12, 13 and 48) stay 0.
  std::ranges::fill(out, 0);
  out[0] = button.ButtonType;
  out[1] = button.Momentary;
  // Exactly 10 chars are copied, including any bytes past the name's terminator.
  std::copy_n(button.ButtonName.begin(), ButtonDefinition::kNameChars, out.begin() + 2);
  // The icon is written low byte first.
  out[14] = static_cast<std::uint8_t>(button.ButtonIcon);
  out[15] = static_cast<std::uint8_t>(button.ButtonIcon >> 8);
  out[16] = button.ButtonFlags;
  std::copy_n(button.ButtonEffect.begin(), ButtonDefinition::kEffectChars, out.begin() + 17);
  out[49] = button.ButtonParameter1;
  out[50] = button.ButtonParameter2;
  out[51] = button.ButtonParameter3;
}

int StoreLocomotiveConfiguration(std::span<const std::uint8_t> reply,
                                 LocomotiveConfiguration& configuration, ButtonDefinitions& buttons,
                                 LocomotiveEvents& events) {
  // An empty reply has no item byte, so it is refused.
  if (reply.empty()) return -1;
  const RfDataReader in(reply);
  const std::uint8_t item = reply[0];
  LocomotiveConfiguration& c = configuration;
  switch (item) {
    case kLocoConfigName:
      in.Text(1, c.Name);
      break;
    case kLocoConfigPicture:
      in.Text(1, c.PictureName);
      break;
    case kLocoConfigPassword:
      in.Text(1, c.Password);
      break;
    case kLocoConfigOption3:
      c.Option3 = in.U8(1);
      break;
    case kLocoConfigMotorCurrent:
      c.MotorCurrent = in.U16(1);
      break;
    case kLocoConfigStartSpeed:
      c.StartSpeed = in.U16(1);
      break;
    case kLocoConfigTopSpeed:
      c.TopSpeed = in.U16(1);
      break;
    case kLocoConfigAcceleration:
      c.Acceleration = in.U16(1);
      break;
    case kLocoConfigDeceleration:
      c.Deceleration = in.U16(1);
      break;
    case kLocoConfigOption9:
      c.Option9 = in.U8(1);
      break;
    case kLocoConfigMasterVolume:
      c.MasterVolume = in.U8(1);
      break;
    case kLocoConfigButtonSetup:
      c.ButtonSetup = in.U16(1);
      break;
    case kLocoConfigButton: {
      const std::uint8_t n = in.U8(1);
      // Button numbers of 16 and up are refused without touching the table.
      if (n >= buttons.size()) return -1;
      // For a 1-byte reply, min(2, size) is 1, so the subspan is empty instead of out of range.
      buttons[n] = ReadButtonDefinitionBytes(reply.subspan(std::min<std::size_t>(2, reply.size())));
      break;
    }
    case kLocoConfigOptions:
      c.Options = in.U8(1);
      break;
    case kLocoConfigItem15:
      c.Item15 = in.U8(1);
      break;
    case kLocoConfigChuffRate:
      c.ChuffRate = in.U8(1);
      break;
    case kLocoConfigDccWord:
      c.DccWord = in.U16(1);
      break;
    case kLocoConfigSpeedTable:
      StoreSpeedTable(in, c, events);
      break;
    case kLocoConfigQvmOptions:
      c.QvmOptions = in.U8(1);
      break;
    case kLocoConfigQvmInputs:
      // Button numbers are held to 0..15 and on-times to 1..20 s; for example, an on-time of 0
      // becomes 1 and 30 becomes 20.
      c.QvmInputs = {
          std::min<std::uint8_t>(in.U8(1), 15), std::clamp<std::uint8_t>(in.U8(2), 1, 20),
          std::min<std::uint8_t>(in.U8(3), 15), std::clamp<std::uint8_t>(in.U8(4), 1, 20)};
      break;
    case kLocoConfigAccessoryScreen:
      in.Text(1, c.AccessoryScreen);
      break;
    // Unknown items, 13 among them, leave every record untouched.
    default:
      return -1;
  }
  return item;
}

LocomotiveTakeControlAck ReadLocomotiveTakeControlAck(std::span<const std::uint8_t> data) {
  const RfDataReader in(data);
  LocomotiveTakeControlAck ack;
  ack.common = ReadTakeControlAck(data);
  ack.holdsState = in.U8(5) != 0;
  // The speed is taken as signed 16-bit and then limited: 0xFFFF is -1 and becomes 0, and 1500
  // becomes 1000.
  const std::int32_t speed = static_cast<std::int16_t>(in.U16(6));
  ack.speed = std::clamp<std::int32_t>(speed, 0, kFullSpeed);
  ack.direction = in.U8(8);
  ack.functions = in.U16(9);
  ack.buttonSetup = in.U16(11);
  // Only a reply of exactly 14 bytes carries the user load; replies of 13 or 15 bytes give 0.
  ack.userLoad = data.size() == 14 ? in.U8(13) : 0;
  return ack;
}

}  // namespace zk
