// Commands from other devices, with random codes, lengths and data, into the
// controller's incoming-command table, the answers out through the RF engine
// and the DI-1 interface, and every packet through the radio log. Traps when
// an answer hands out more than a file holds or a log line shows the
// controller's password.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "core/bytes.h"
#include "core/host.h"
#include "core/page_id.h"
#include "core/soft_timers.h"
#include "core/system_mode.h"
#include "radio/controller_as_product.h"
#include "radio/radio_link.h"
#include "radio/radio_packet_log.h"
#include "radio/rf_commands.h"
#include "radio/transfer_engine.h"
#include "storage/file_system.h"
#include "storage/storage_file.h"

namespace {

// CheckedLog traps when a line formatted from a sent packet contains this text. The same text also
// goes into the own product record, and into the configuration when an op byte below 0x20 has its
// 4 bit set.
constexpr const char* kPassword = "ZQXJ";
// CheckedLog searches each sent packet's formatted line for this text.
constexpr std::string_view kPasswordHex = "5a51584a";
// An op byte picks from these by op % 9 when its 0x10 bit is clear, so most packets carry one of
// these codes rather than a random byte; for example op 0x45 is 69, and 69 % 9 = 6 gives the
// search-for-new-product code.
constexpr std::array<std::uint8_t, 9> kCodes{
    zk::COMMAND_SET_RF_CHANNEL,
    zk::COMMAND_RELEASE_CONTROL,
    zk::COMMAND_FILE_IO_GET_FILE_ID,
    zk::COMMAND_FILE_IO_GET_FILE_SIZE,
    zk::COMMAND_FILE_IO_READ_FILE,
    zk::COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT,
    zk::COMMAND_SEARCH_FOR_NEW_PRODUCT,
    zk::COMMAND_GET_PRODUCT_INFORMATION,
    zk::COMMAND_STOP_ALL,
};

// Reads the input one byte at a time. Past the end, Next keeps returning 0, so a packet cut short
// is padded with zeros while the main loop stops on Empty.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  bool Empty() const { return at_ >= data_.size(); }
  std::uint8_t Next() { return Empty() ? 0 : data_[at_++]; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Gives the storage image nothing to load and reports every save as failed.
class NoFile final : public zk::StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return false; }
};

class QuietHost final : public zk::Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

// A DI-1 that takes every report and never has a packet.
class QuietDevice final : public zk::HidTransport {
 public:
  bool Open(std::uint16_t, std::uint16_t) override { return true; }
  void Close() override {}
  std::size_t InputReportLength() const override { return 65; }
  std::size_t OutputReportLength() const override { return 65; }
  int Write(std::span<const std::uint8_t> report, int) override {
    return static_cast<int>(report.size());
  }
  int Read(std::span<std::uint8_t> report, int) override {
    std::fill(report.begin(), report.end(), 0);
    return static_cast<int>(report.size());
  }
};

// A file system with a few files of different sizes, built once: the
// commands only read it.
struct Files {
  // Builds three files named F0 to F2, whose data after the header is 1, 300 and 5000 bytes. A
  // failed creation traps, because the read checks depend on these files. Data goes in as 256-byte
  // zero chunks, with the service run before each write; for example 5000 bytes go as 19 full
  // chunks and one of 136.
  Files() : image(file), fs(image) {
    image.LoadStorageImage();
    fs.FsMount();
    fs.FsServiceUntilIdle();
    const std::array<std::uint32_t, 3> sizes{1, 300, 5000};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      std::array<std::uint8_t, 256> header{};
      const char name[] = {'F', static_cast<char>('0' + i), '\0'};
      const int headerLength = zk::FileSystem::FsBuildHeader(header, name, "Data", "1");
      const std::uint32_t total = static_cast<std::uint32_t>(headerLength) + sizes[i];
      if (fs.FsCreateFile(total) != zk::kFsOk) __builtin_trap();
      fs.FsServiceUntilIdle();
      fs.FsWriteFile(std::span(header).first(static_cast<std::size_t>(headerLength)));
      std::array<std::uint8_t, 256> chunk{};
      for (std::uint32_t written = 0; written < sizes[i]; written += chunk.size()) {
        fs.FsServiceUntilIdle();
        fs.FsWriteFile(
            std::span(chunk).first(std::min<std::size_t>(chunk.size(), sizes[i] - written)));
      }
      fs.FsServiceUntilIdle();
    }
  }
  NoFile file;
  zk::StorageImage image;
  zk::FileSystem fs;
};

// RemoteStopAll traps on a stop type above 1, so any command path that passes a wider value
// through is caught.
class Requests final : public zk::RemoteControlRequests {
 public:
  void ProductTakenOver(std::uint32_t) override {}
  void RemoteStopAll(std::uint8_t stopType) override {
    if (stopType > 1) __builtin_trap();
  }
};

// Only this controller's own packets are checked: what another device sends
// may hold any bytes at all.
class CheckedLog final : public zk::RadioPacketLog {
 public:
  // Every packet is formatted, received ones too, so the formatter meets arbitrary bytes; only
  // sent lines are searched.
  void RadioPacket(const zk::RadioLogPacket& packet) override {
    const std::string_view line = formatter.Format(packet);
    if (packet.direction == zk::RadioDirection::Sent &&
        line.find(kPasswordHex) != std::string_view::npos) {
      __builtin_trap();
    }
  }
  zk::RadioLogFormatter formatter;
};

// The table hands its answers to the engine only; the rest of the client is
// the bare one.
class Dispatch final : public zk::RadioClient {
 public:
  explicit Dispatch(zk::IncomingCommandTable& table) : table_(table) {}
  void RfHandleIncomingCommand(const zk::RfIncomingCommand& command,
                               zk::RfEngine& engine) override {
    table_.Handle(command, engine);
  }

 private:
  zk::IncomingCommandTable& table_;
};

// Points a file command at the edges a random offset would hardly find:
// indexes just outside the table, offsets near a file's end.
void AimAtFileEnd(zk::RfReceivedPacket& packet, Bytes& bytes, const zk::FileSystem& fs) {
  // Rewrites payload bytes 1 and 2 as the file index, bytes 3 to 6 as the offset and byte 7 as the
  // count. CheckFileAnswer reads back this same layout.
  const std::span<std::uint8_t> at(packet.payload);
  // The index runs from -1 to the file count. With three files a byte of 0 gives -1 and a byte of
  // 4 gives 3, one past the last file. Stored as 16 bits, -1 goes out as 0xFFFF.
  const int index = bytes.Next() % (fs.FsFileCount() + 2) - 1;
  zk::PutU16(at, 1, static_cast<std::uint16_t>(index));
  // The offset is the file's length minus one input byte, so reads start up to 255 bytes before
  // the end, or wrap to a huge offset when the byte exceeds the length. A negative index takes the
  // length of file 0.
  const std::uint32_t length = fs.FsFileLength(index < 0 ? 0 : index);
  zk::PutU32(at, 3, length - bytes.Next());
  // The count runs from 0 to 129. For example, length 1000, byte 10 and count 20 ask for bytes 990
  // to 1010, past the end.
  at[7] = bytes.Next() % 130;
  // At least 8 bytes, so the packet length covers every field just written.
  packet.length = std::max<std::uint8_t>(packet.length, 8);
}

// A file read that was answered asked for bytes inside one file, and got
// exactly those.
void CheckFileAnswer(const zk::RfReceivedPacket& request, const zk::RfPendingResponse& response,
                     const zk::FileSystem& fs) {
  // Only an acknowledged read-file answer to this very packet, matched by source and sequence, is
  // checked. Anything else returns, including having no pending response.
  if (response.pending == 0 || response.ack != zk::COMMAND_ACKNOWLEDGE_OK ||
      response.command != zk::COMMAND_FILE_IO_READ_FILE ||
      request.payload[0] != zk::COMMAND_FILE_IO_READ_FILE || response.address != request.source ||
      response.sequence != request.sequence) {
    return;
  }
  const std::span<const std::uint8_t> asked(request.payload);
  // Read back as signed, so 0xFFFF becomes -1 and fails the index test.
  const int index = static_cast<std::int16_t>(zk::GetU16(asked, 1));
  // Summed in 64 bits, so an offset near 2^32 plus the count cannot wrap to a value below the file
  // length.
  const std::uint64_t end = std::uint64_t{zk::GetU32(asked, 3)} + asked[7];
  // An accepted answer must name a file in the table, end within it and carry exactly the count
  // asked for.
  if (index < 0 || index >= fs.FsFileCount() || end > fs.FsFileLength(index) ||
      response.length != asked[7]) {
    __builtin_trap();
  }
}

}  // namespace

// The transfer engine stays idle; it has no product list behind it.
class NoLocalJobs final : public zk::TransferLocalJobs {
 public:
  int ProductCount() const override { return -1; }
  std::uint32_t ProductAddressAt(int) const override { return 0; }
  bool ProductListed(std::uint32_t) const override { return false; }
  zk::TransferJobResult AppendProductStep(
      std::span<const std::uint8_t, zk::kTransferRecordBytes>) override {
    return zk::TransferJobResult::Failed;
  }
  zk::TransferJobResult RemoveProductStep(std::uint32_t) override {
    return zk::TransferJobResult::Failed;
  }
  zk::TransferJobResult RemoveUserButtonsStep(std::uint32_t) override {
    return zk::TransferJobResult::Failed;
  }
  zk::TransferJobResult StoreUserButtonsStep() override { return zk::TransferJobResult::Failed; }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first call and shared by every input. Everything from own onward is rebuilt for
  // each input.
  static Files files;
  Bytes bytes(std::span(data, size));

  zk::OwnProductInfo own;
  // Controller address 0x12345678, the same value passed to the log with each received packet.
  zk::PutU32(own.record, 0, 0x12345678);
  // The password text fills 13 bytes from record byte 101, so any answer that copies that part of
  // the record would carry it into a sent log line.
  zk::CopyText(std::span(reinterpret_cast<char*>(&own.record[101]), 13), kPassword);
  zk::ControllerConfiguration configuration;
  configuration.ApplyDefaults();
  std::int32_t systemMode = zk::kModeNormal;
  // Left empty, so the transfer engine has no radio link of its own.
  std::optional<zk::RadioLink> noRadio;
  zk::SoftTimers idleTimers;
  NoLocalJobs noJobs;
  zk::CompanionLink noCompanion{nullptr};
  zk::HardwareDescription hardware;
  zk::TransferEngine transfers{
      {noRadio, files.fs, idleTimers, systemMode, noJobs, noCompanion, hardware}};
  std::uint32_t currentPage = zk::kPageMain;
  zk::LoadingNotice loading;
  Requests requests;
  zk::ControllerAsProduct asProduct{
      {own, configuration, files.fs, transfers, systemMode, currentPage, loading, requests}};
  zk::IncomingCommandTable table;
  // A failed registration would leave every packet unanswered, so it traps.
  if (!asProduct.Register(table)) __builtin_trap();

  QuietHost host;
  QuietDevice device;
  Dispatch dispatch(table);
  zk::SoftTimers timers;
  timers.Reset();
  zk::RadioLink link(device, host, dispatch, timers);
  CheckedLog log;
  link.Usb.SetPacketLog(&log);
  link.Start();
  zk::ControllerClock clock;

  while (!bytes.Empty()) {
    const std::uint8_t op = bytes.Next();
    // Bytes below 0x20 only change state. Bit 1 picks normal or radio-operation mode, bit 2 the
    // main or setup page, and bit 4 sets the password or clears it. For example 0x05 means normal
    // mode, setup page and password set.
    if (op < 0x20) {
      systemMode = op & 1 ? zk::kModeNormal : zk::kModeRadioOperation;
      currentPage = op & 2 ? zk::kPageMain : zk::kPageSetup;
      configuration.SetPassword(op & 4 ? kPassword : "", 12);
      continue;
    }
    zk::RfReceivedPacket packet;
    packet.source = bytes.Next();
    packet.sequence = bytes.Next();
    // With bit 0x10 set the code is any byte; otherwise it comes from kCodes.
    packet.payload[0] = op & 0x10 ? bytes.Next() : kCodes[op % kCodes.size()];
    // A payload of 1 to 66 bytes, the first being the code.
    const std::size_t length = 1 + bytes.Next() % 66;
    for (std::size_t i = 1; i < length; ++i) packet.payload[i] = bytes.Next();
    packet.length = static_cast<std::uint8_t>(length);
    // Bit 0x40 overwrites bytes 1 to 7 with file-edge values, whatever the code is.
    if (op & 0x40) AimAtFileEnd(packet, bytes, files.fs);
    // Logged as received, so the formatter sees the raw input, though CheckedLog does not search
    // it.
    log.RadioPacket({clock.Milliseconds(), zk::RadioDirection::Received, packet.source, 0x12345678,
                     packet.sequence, std::span(packet.payload).first(packet.length)});
    link.Engine.RfParseReceivedPacket(packet);
    // The check runs after each of the four passes, so an answer pending at any of them is seen.
    for (int pass = 0; pass < 4; ++pass) {
      timers.Advance(clock.TimeBase());
      link.Usb.UsbReadData(clock.Milliseconds());
      link.Engine.RfEnginePoll();
      CheckFileAnswer(packet, link.Engine.PendingResponse(), files.fs);
    }
  }
  return 0;
}
