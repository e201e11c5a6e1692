/*
 * Answers other devices' radio commands as a product would: Register puts nine handlers into the
 * incoming-command table, which checks each request's length and then calls the matching handler
 * with the command and the engine. Most handlers first refuse with NAK busy while a transfer runs,
 * then answer through SetPendingResponse with either an ACK carrying data or a NAK carrying one
 * reason byte. SetRfChannel and Search share restoreDelayMs_: an answered search sets the longer
 * delay, and the next switch away from ControllerChannel uses it and puts the normal delay back.
 * SuppressSearch sets a one-shot flag that the next Search clears.
 */
#include "radio/controller_as_product.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/bytes.h"
#include "core/page_id.h"
#include "core/system_mode.h"
#include "radio/rf_command_set.h"
#include "radio/rf_engine.h"

namespace zk {

namespace {

// Returned by FileRefusal when no NAK reason applies; -1 lies outside the 0..255 range of a reason
// byte, so it never equals one.
constexpr int kAcceptable = -1;

// Positive answer to the sender, with its own sequence number and the command code echoed back;
// the data is empty unless a handler passes some.
void Ack(const RfIncomingCommand& command, RfEngine& engine,
         std::span<const std::uint8_t> data = {}) {
  engine.SetPendingResponse(command.address, command.sequence, COMMAND_ACKNOWLEDGE_OK,
                            command.command, data);
}

// Failed answer whose only data byte is the reason.
void Nak(const RfIncomingCommand& command, RfEngine& engine, std::uint8_t reason) {
  const std::array<std::uint8_t, 1> data{reason};
  engine.SetPendingResponse(command.address, command.sequence, COMMAND_ACKNOWLEDGE_FAIL,
                            command.command, data);
}

// The received data part; the table has checked it is long enough for the
// fields a handler reads.
std::span<const std::uint8_t> DataOf(const RfIncomingCommand& command) {
  // Handlers that copy text take only these `length` bytes, so bytes of the buffer past what
  // arrived are never copied.
  return std::span(command.data).first(command.length);
}

// Page 2: software part number, software version, serial text and hardware
// version, each in its fixed field.
std::array<std::uint8_t, kInformationPageLength[2]> SoftwarePage(const OwnProductInfo& own) {
  // Zero-filled, so any page bytes past the four fields stay 0.
  std::array<std::uint8_t, kInformationPageLength[2]> page{};
  auto at = page.begin();
  // Each call copies a whole field, padding chars included, and moves `at` past it, so the four
  // fields lie end to end in the order below.
  const auto put = [&](std::span<const char> field) {
    at = std::transform(field.begin(), field.end(), at,
                        [](char c) { return static_cast<std::uint8_t>(c); });
  };
  put(own.softwarePart);
  put(own.softwareVersion);
  put(own.serial);
  put(own.hardwareVersion);
  return page;
}

}  // namespace

bool ControllerAsProduct::Register(IncomingCommandTable& table) {
  using H = IncomingCommandHandler;
  // Each minimum matches what its handler reads; for example, ReadFile reads a 2-byte index, a
  // 4-byte offset and a 1-byte count from data[0..6], so its minimum is 7.
  const std::array<IncomingCommandRow, 9> rows{{
      {COMMAND_SET_RF_CHANNEL, 1, H::Of<&ControllerAsProduct::SetRfChannel>(*this)},
      {COMMAND_RELEASE_CONTROL, 4, H::Of<&ControllerAsProduct::ReleaseControl>(*this)},
      {COMMAND_FILE_IO_GET_FILE_ID, 1, H::Of<&ControllerAsProduct::GetFileId>(*this)},
      {COMMAND_FILE_IO_GET_FILE_SIZE, 2, H::Of<&ControllerAsProduct::GetFileSize>(*this)},
      {COMMAND_FILE_IO_READ_FILE, 7, H::Of<&ControllerAsProduct::ReadFile>(*this)},
      {COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT, 0,
       H::Of<&ControllerAsProduct::SuppressSearch>(*this)},
      {COMMAND_SEARCH_FOR_NEW_PRODUCT, 0, H::Of<&ControllerAsProduct::Search>(*this)},
      {COMMAND_GET_PRODUCT_INFORMATION, 1,
       H::Of<&ControllerAsProduct::GetProductInformation>(*this)},
      // Refusing a stop for want of its type byte would be the unsafe
      // direction: without one it stops at zero speed.
      {COMMAND_STOP_ALL, 0, H::Of<&ControllerAsProduct::StopAll>(*this)},
  }};
  bool all = true;
  // Register stays on the left of &&, so every row is offered even after one is refused; the
  // result is false if any row was refused.
  for (const IncomingCommandRow& row : rows) all = table.Register(row) && all;
  return all;
}

bool ControllerAsProduct::AnsweredBusy(const RfIncomingCommand& command, RfEngine& engine) const {
  if (!r_.transfers.TransferRunning()) return false;
  Nak(command, engine, kNakBusy);
  return true;
}

void ControllerAsProduct::SetRfChannel(const RfIncomingCommand& command, RfEngine& engine) {
  if (AnsweredBusy(command, engine)) return;
  // The table's minimum of 1 guarantees this byte arrived.
  const std::uint8_t channel = command.data[0];
  // The switch waits for the next transmission to the sender: this ACK,
  // which must still go out on the channel the sender is listening on.
  engine.ArmChannelSwitch(command.address, channel);
  // A switch to ControllerChannel itself needs no timer to bring it back; any other channel
  // schedules the return.
  if (channel != ControllerChannel) {
    // The longer delay of an answered search is for the switch that follows it.
    engine.ScheduleChannelRestore(restoreDelayMs_);
    // The longer delay set by an answered search is used once; later switches get the normal 500
    // ms.
    restoreDelayMs_ = kRestoreDelayMs;
  }
  Ack(command, engine);
}

void ControllerAsProduct::ReleaseControl(const RfIncomingCommand& command, RfEngine& engine) {
  // data[0..3] is the product address, which the minimum of 4 guarantees. There is no busy check
  // here, so a release is taken even while a transfer runs.
  r_.requests.ProductTakenOver(GetU32(command.data, 0));
  Ack(command, engine);
}

void ControllerAsProduct::GetFileId(const RfIncomingCommand& command, RfEngine& engine) {
  if (AnsweredBusy(command, engine)) return;
  // The extra char stays 0, so the name is terminated even when kNameField or more bytes arrived.
  std::array<char, kNameField + 1> name{};
  const std::span<const std::uint8_t> data = DataOf(command);
  std::copy_n(data.begin(), std::min(data.size(), kNameField), name.begin());
  std::array<std::uint8_t, 2> index{};
  // The find result is narrowed to 16 bits, so -1 would go out as 0xFFFF.
  PutU16(index, 0, static_cast<std::uint16_t>(r_.fs.FsFindFile(name.data())));
  Ack(command, engine, index);
}

int ControllerAsProduct::FileRefusal(int index) const {
  // The file table may be moving under a compaction or a pending change.
  if (r_.fs.FsChangePending()) return kNakStorageBusy;
  if (index < 0 || index >= r_.fs.FsFileCount()) return kNakCouldNotReadFile;
  return kAcceptable;
}

void ControllerAsProduct::GetFileSize(const RfIncomingCommand& command, RfEngine& engine) {
  if (AnsweredBusy(command, engine)) return;
  // The index is read as a signed 16-bit value, so 0xFFFF becomes -1 and is refused by the index <
  // 0 test instead of being taken as 65535.
  const int index = static_cast<std::int16_t>(GetU16(command.data, 0));
  if (const int refusal = FileRefusal(index); refusal != kAcceptable) {
    Nak(command, engine, static_cast<std::uint8_t>(refusal));
    return;
  }
  std::array<std::uint8_t, 4> size{};
  PutU32(size, 0, r_.fs.FsFileLength(index));
  Ack(command, engine, size);
}

void ControllerAsProduct::ReadFile(const RfIncomingCommand& command, RfEngine& engine) {
  if (AnsweredBusy(command, engine)) return;
  const int index = static_cast<std::int16_t>(GetU16(command.data, 0));
  const std::uint32_t offset = GetU32(command.data, 2);
  const std::uint8_t count = command.data[6];
  // The count byte can be up to 255, but one answer carries at most kMaxReadCount bytes, so a
  // larger count gets NAK bad data before the file is looked at.
  if (count > kMaxReadCount) {
    Nak(command, engine, kNakBadData);
    return;
  }
  int refusal = FileRefusal(index);
  // The sum is taken in 64 bits so that an offset near 0xFFFFFFFF cannot wrap. For example, offset
  // 100 with count 20 on a 110-byte file gives 120 > 110 and is refused, while offset 90 with
  // count 20 ends exactly at 110 and passes.
  if (refusal == kAcceptable &&
      std::uint64_t{offset} + count > std::uint64_t{r_.fs.FsFileLength(index)}) {
    refusal = kNakCouldNotReadFile;
  }
  if (refusal != kAcceptable) {
    Nak(command, engine, static_cast<std::uint8_t>(refusal));
    return;
  }
  // A count of 0 passes every check and is answered with an empty chunk.
  std::array<std::uint8_t, kMaxReadCount> bytes{};
  const std::span<std::uint8_t> chunk = std::span(bytes).first(count);
  r_.fs.FsReadFile(index, offset, chunk);
  // The reader is still at it: stay on its channel.
  engine.RestartChannelRestore();
  Ack(command, engine, chunk);
}

void ControllerAsProduct::SuppressSearch(const RfIncomingCommand& command, RfEngine& engine) {
  if (AnsweredBusy(command, engine)) return;
  // Only the next Search sees this flag.
  suppressSearch_ = true;
  Ack(command, engine);
}

bool ControllerAsProduct::SearchPasswordMatches(const RfIncomingCommand& command) const {
  const char* password = r_.configuration.Password();
  // An empty configured password lets every search through, whatever the request carries.
  if (password[0] == '\0') return true;
  std::array<char, kSearchPasswordChars + 1> asked{};
  const std::span<const std::uint8_t> data = DataOf(command);
  std::copy_n(data.begin(), std::min(data.size(), kSearchPasswordChars), asked.begin());
  // At most 13 chars are compared, so a configured password longer than 13 chars matches on its
  // first 13.
  return std::strncmp(asked.data(), password, kSearchPasswordChars) == 0;
}

void ControllerAsProduct::Search(const RfIncomingCommand& command, RfEngine& engine) {
  if (AnsweredBusy(command, engine)) return;
  // The flag is cleared by any Search that gets past the busy check, even one that then stays
  // silent, so a suppress covers exactly one such search.
  const bool suppressed = std::exchange(suppressSearch_, false);
  // These cases get no answer at all, not a NAK.
  if (suppressed || r_.currentPage != kPageMain || !SearchPasswordMatches(command)) return;
  // Sets the longer delay for the channel switch expected next, and raises the notice for the main
  // page.
  restoreDelayMs_ = kLoadingRestoreDelayMs;
  r_.loading.raised = true;
  Ack(command, engine, std::span(r_.own.record).first(4));
}

void ControllerAsProduct::GetProductInformation(const RfIncomingCommand& command,
                                                RfEngine& engine) {
  if (AnsweredBusy(command, engine)) return;
  const std::span<const std::uint8_t> record(r_.own.record);
  // Page 1 is the part of the record that directly follows page 0. Page 2 is built from the text
  // fields instead of being cut from the record.
  switch (command.data[0]) {
    case 0:
      Ack(command, engine, record.first(kInformationPageLength[0]));
      break;
    case 1:
      Ack(command, engine, record.subspan(kInformationPageLength[0], kInformationPageLength[1]));
      break;
    case 2:
      Ack(command, engine, SoftwarePage(r_.own));
      break;
    default:
      // No page of this controller has that number.
      Nak(command, engine, kNakBadData);
      break;
  }
}

void ControllerAsProduct::StopAll(const RfIncomingCommand& command, RfEngine& engine) {
  // No transfer check here: only the system mode can refuse a stop.
  if (r_.systemMode != kModeNormal) {
    Nak(command, engine, kNakBusy);
    return;
  }
  // Only a type byte equal to 1 gives type 1. A missing byte, allowed by the row's minimum of 0,
  // or any other value gives 0.
  const std::uint8_t stopType = command.length >= 1 && command.data[0] == 1 ? 1 : 0;
  r_.requests.RemoteStopAll(stopType);
  Ack(command, engine);
}

}  // namespace zk
