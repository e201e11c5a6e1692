/*
 * Encodes and decodes the payloads and command data of the radio command set. ReadRfPayload splits
 * a payload into marker, code and data; ReadForwarded unwraps a repeater's data; and the Read
 * helpers return spans into the caller's buffer, valid only as long as that buffer is.
 * RfCommandData is built only through U8, which drops bytes once its array is full. The builders
 * chain U8, U16, U32 and text writers into each command's layout, low byte first.
 */
#include "radio/rf_command_set.h"

#include <algorithm>

namespace zk {

std::optional<RfPayload> ReadRfPayload(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  RfPayload read;
  // A first byte no greater than COMMAND_ACKNOWLEDGE_OK is read as a reply marker, anything larger
  // as a command code.
  read.reply = payload[0] <= COMMAND_ACKNOWLEDGE_OK;
  if (!read.reply) {
    read.command = payload[0];
    read.data = payload.subspan(1);
    return read;
  }
  // A one-byte reply has no answered code and is refused.
  if (payload.size() < 2) return std::nullopt;
  read.marker = payload[0];
  read.command = payload[1];
  read.data = payload.subspan(2);
  return read;
}

std::optional<RfForwarded> ReadForwarded(std::span<const std::uint8_t> forwardData) {
  const RfDataReader in(forwardData);
  RfForwarded read;
  // at is where the final address starts: 1 after the hop byte, or 5 when a second repeater's
  // address comes first.
  std::size_t at = 1;
  switch (in.U8(0)) {
    case 0:
      break;
    case 1:
      read.secondRepeater = in.U32(at);
      at += 4;
      break;
    default:
      return std::nullopt;
  }
  // The final address and the inner code must both be present, so two hops need at least 10 bytes;
  // the inner data may be empty.
  if (!in.Has(at, 5)) return std::nullopt;
  read.finalAddress = in.U32(at);
  read.command = in.U8(at + 4);
  read.data = forwardData.subspan(at + 5);
  return read;
}

void RfDataReader::Text(std::size_t at, std::span<char> field) const {
  if (field.empty()) return;
  std::size_t n = 0;
  // Stops at a zero byte, at the end of the data or after field.size() - 1 characters; the rest of
  // field is zero-filled, so it is always terminated, even when at lies past the data.
  while (n + 1 < field.size() && at + n < data_.size() && data_[at + n] != 0) {
    field[n] = static_cast<char>(data_[at + n]);
    ++n;
  }
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), '\0');
}

RfCommandData& RfCommandData::U8(std::uint8_t value) {
  // Once the array is full, further bytes are dropped and length_ stays one past what a command
  // may carry.
  if (length_ < bytes_.size()) bytes_[length_++] = value;
  return *this;
}

RfCommandData& RfCommandData::U16(std::uint16_t value) {
  // Low byte first: U16(0x1234) appends 0x34 and then 0x12, and U32 writes its low half first.
  U8(static_cast<std::uint8_t>(value));
  return U8(static_cast<std::uint8_t>(value >> 8));
}

RfCommandData& RfCommandData::U32(std::uint32_t value) {
  U16(static_cast<std::uint16_t>(value));
  return U16(static_cast<std::uint16_t>(value >> 16));
}

RfCommandData& RfCommandData::Field(const char* text, std::size_t field) {
  // Exactly field bytes are always written; once ended is set it stays set, so text is never read
  // past its NUL, and a null text gives field zeros.
  bool ended = text == nullptr;
  for (std::size_t i = 0; i < field; ++i) {
    // The last byte of the field is always the terminator.
    ended = ended || i + 1 == field || text[i] == '\0';
    U8(ended ? 0 : static_cast<std::uint8_t>(text[i]));
  }
  return *this;
}

RfCommandData& RfCommandData::Text(const char* text, std::size_t maxChars) {
  // Unlike Field, the length varies: up to maxChars characters and one NUL, so a null or empty
  // text is the single byte 0.
  for (std::size_t i = 0; text != nullptr && i < maxChars && text[i] != '\0'; ++i) {
    U8(static_cast<std::uint8_t>(text[i]));
  }
  return U8(0);
}

RfCommandData TakeControlData(std::uint32_t controllerAddress, const char* password) {
  RfCommandData data;
  // 4 bytes of address and the 13-byte field make the 17 of kTakeControlLength.
  data.U32(controllerAddress).Field(password, kPasswordField);
  return data;
}

RfCommandData LocomotiveTakeControlData(std::uint32_t controllerAddress, const char* password,
                                        std::span<const LinkMember> members) {
  RfCommandData data = TakeControlData(controllerAddress, password);
  // The count is cast to one byte; each member adds 5 bytes, so a two-member link gives 17 + 1 +
  // 10 = 28 bytes.
  data.U8(static_cast<std::uint8_t>(members.size()));
  for (const LinkMember& member : members) data.U32(member.address).U8(member.controlHandle);
  return data;
}

RfCommandData LocomotiveUnlinkTakeControlData(std::uint32_t controllerAddress,
                                              const char* password) {
  RfCommandData data = TakeControlData(controllerAddress, password);
  data.U8(1).U8(0);
  return data;
}

TakeControlAck ReadTakeControlAck(std::span<const std::uint8_t> data) {
  const RfDataReader in(data);
  TakeControlAck ack;
  // previousController stays kRfBroadcastAddress unless all four bytes arrived; a missing handle
  // reads 0, and state is empty unless bytes follow the handle.
  if (in.Has(0, 4)) ack.previousController = in.U32(0);
  ack.controlHandle = in.U8(4);
  if (data.size() > 5) ack.state = data.subspan(5);
  return ack;
}

bool TellPreviousController(const TakeControlAck& ack, std::uint32_t controllerAddress) {
  return ack.previousController != controllerAddress &&
         ack.previousController != kRfBroadcastAddress;
}

RfCommandData ReleaseControlData(std::uint32_t productAddress) {
  RfCommandData data;
  data.U32(productAddress);
  return data;
}

RfCommandData ItemWrite(std::uint8_t controlHandle, std::uint8_t item) {
  RfCommandData data;
  data.U8(controlHandle).U8(item);
  return data;
}

RfCommandData ItemRead(std::uint8_t item) {
  RfCommandData data;
  data.U8(item);
  return data;
}

std::optional<ItemReply> ReadItemReply(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::nullopt;
  return ItemReply{data[0], data.subspan(1)};
}

RfCommandData SaveConfigurationData(std::uint8_t controlHandle, SaveRequest request) {
  RfCommandData data;
  data.U8(controlHandle).U8(static_cast<std::uint8_t>(request));
  return data;
}

std::optional<std::uint8_t> ReadStoreStatus(std::span<const std::uint8_t> ackData) {
  // Only an answer whose first byte is 1 carries a status; a shorter answer or any other first
  // byte gives nothing.
  if (ackData.size() < 2 || ackData[0] != 1) return std::nullopt;
  return ackData[1];
}

RfCommandData LocomotiveStateData(std::uint8_t controlHandle, std::int32_t speed,
                                  std::uint8_t direction, std::uint16_t functions,
                                  std::uint8_t userLoad) {
  RfCommandData data = ItemWrite(controlHandle, kLocoSetState);
  // 2 bytes from ItemWrite and 6 of state make 8; speed is cut to 16 bits, so -1 goes out as
  // 0xFFFF.
  data.U16(static_cast<std::uint16_t>(speed)).U8(direction).U16(functions).U8(userLoad);
  return data;
}

RfCommandData DccTakeControlData(std::uint16_t dccAddress, std::uint32_t controllerAddress,
                                 std::span<const LinkMember> members) {
  RfCommandData data;
  data.U16(dccAddress).U32(controllerAddress).U8(static_cast<std::uint8_t>(members.size()));
  for (const LinkMember& member : members) {
    // Each member takes 3 bytes, with only the low 16 bits of its address.
    data.U16(static_cast<std::uint16_t>(member.address)).U8(member.controlHandle);
  }
  return data;
}

RfCommandData DccUnlinkTakeControlData(std::uint16_t dccAddress, std::uint32_t controllerAddress) {
  RfCommandData data;
  data.U16(dccAddress).U32(controllerAddress).U8(1);
  return data;
}

RfCommandData DccLocomotiveData(std::uint8_t controlHandle, std::uint16_t dccAddress) {
  RfCommandData data;
  data.U8(controlHandle).U16(dccAddress);
  return data;
}

RfCommandData DccStateData(std::uint16_t dccAddress, std::uint8_t controlHandle, std::int32_t speed,
                           std::uint8_t direction, std::uint16_t functions) {
  RfCommandData data;
  // 2 + 1 + 2 + 1 + 2 = 8 bytes, with speed cut to 16 bits as in LocomotiveStateData.
  data.U16(dccAddress).U8(controlHandle).U16(static_cast<std::uint16_t>(speed)).U8(direction);
  data.U16(functions);
  return data;
}

void ReadProductInfo(std::span<const std::uint8_t> page2, ProductInfo& info) {
  const RfDataReader in(page2);
  // Each text is cut to its array size minus one, so programName keeps at most 12 characters; a
  // short page still sets arrived, and its missing texts read empty.
  in.Text(0, info.programName);
  in.Text(13, info.programRevision);
  in.Text(19, info.hardwareName);
  in.Text(34, info.hardwareRevision);
  info.arrived = true;
}

}  // namespace zk
