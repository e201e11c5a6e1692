// The transfer engine fed with replies of any shape in every state: each
// input starts operations, lets controller time pass and delivers replies
// (ACK or NAK, any length, any bytes) where the radio engine would put them.
//
// Checked after every pass: progress stays within -1..100, the texts stay
// terminated, an ended operation has left direct mode and system mode 4.
// Checked at the end: with nothing more answered, whatever operation still
// runs ends within the longest wait any state has.
//
// Input bytes (a missing byte reads as 0):
//   0x00..0x3F  run op + 1 passes
//   0x40..0x7F  a reply: ACK when bit 0 is set; then a length byte (% 100)
//               and that many data bytes
//   0x80..0xFF  start operation op % 12 (when none runs); some take a byte

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/host.h"
#include "core/soft_timers.h"
#include "core/system_mode.h"
#include "radio/radio_client.h"
#include "radio/radio_link.h"
#include "radio/transfer_engine.h"
#include "storage/file_system.h"
#include "storage/storage_file.h"

namespace {

constexpr std::uint32_t kProduct = 0x00AB0001;
// The busy limit of a write plus a reply time: no state waits longer.
constexpr std::uint32_t kLongestWaitMs = 35'000;

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  bool Empty() const { return at_ >= data_.size(); }
  std::uint8_t Next() { return Empty() ? 0 : data_[at_++]; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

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

// Local files to send, built once; whatever an input adds is removed again.
struct Files {
  Files() : image(file), fs(image) {
    image.LoadStorageImage();
    fs.FsMount();
    fs.FsServiceUntilIdle();
    const std::array<std::uint32_t, 3> sizes{0, 100, 700};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      std::array<std::uint8_t, 256> header{};
      const char name[] = {'F', static_cast<char>('0' + i), '\0'};
      const int headerLength = zk::FileSystem::FsBuildHeader(header, name, "Sound", "1");
      if (fs.FsCreateFile(static_cast<std::uint32_t>(headerLength) + sizes[i]) != zk::kFsOk) {
        __builtin_trap();
      }
      fs.FsServiceUntilIdle();
      fs.FsWriteFile(std::span(header).first(static_cast<std::size_t>(headerLength)));
      std::array<std::uint8_t, 100> chunk{};
      for (std::uint32_t written = 0; written < sizes[i]; written += chunk.size()) {
        fs.FsServiceUntilIdle();
        fs.FsWriteFile(chunk);
      }
      fs.FsServiceUntilIdle();
    }
    count = fs.FsFileCount();
  }
  void Restore() {
    fs.FsServiceUntilIdle();
    while (fs.FsFileCount() > count) {
      fs.FsDeleteFile(fs.FsFileCount() - 1);
      fs.FsServiceUntilIdle();
    }
  }
  NoFile file;
  zk::StorageImage image;
  zk::FileSystem fs;
  std::uint16_t count = 0;
};

// A product list of a few products; each job takes a few steps, then ends
// as the input chose.
class Jobs final : public zk::TransferLocalJobs {
 public:
  int ProductCount() const override { return products; }
  std::uint32_t ProductAddressAt(int index) const override {
    return index < products ? kProduct + 1 + static_cast<std::uint32_t>(index) : 0;
  }
  bool ProductListed(std::uint32_t address) const override { return (address & 1) != 0; }
  zk::TransferJobResult AppendProductStep(
      std::span<const std::uint8_t, zk::kTransferRecordBytes>) override {
    return Step();
  }
  zk::TransferJobResult RemoveProductStep(std::uint32_t) override { return Step(); }
  zk::TransferJobResult RemoveUserButtonsStep(std::uint32_t) override { return Step(); }
  zk::TransferJobResult StoreUserButtonsStep() override { return Step(); }

  int products = 0;
  bool fail = false;

 private:
  zk::TransferJobResult Step() {
    if (++steps_ % 4 != 0) return zk::TransferJobResult::Running;
    return fail ? zk::TransferJobResult::Failed : zk::TransferJobResult::Done;
  }
  int steps_ = 0;
};

void Start(zk::TransferEngine& t, std::uint8_t op, Bytes& bytes, Jobs& jobs) {
  if (t.TransferEnterFileMode() != 1) return;
  std::array<std::uint8_t, zk::kTransferRecordBytes> record{};
  switch (op % 12) {
    case 0:
      t.TransferStartSendFile(kProduct, bytes.Next() % 4);
      break;
    case 1:
      t.TransferStartTakeControlForUpdate(kProduct, "pw", "F1");
      break;
    case 2:
      t.TransferStartReleaseControlForUpdate();
      break;
    case 3:
      t.TransferStartDeleteFile();
      break;
    case 4:
      t.TransferStartListFiles(kProduct, bytes.Next() % 8);
      break;
    case 5:
      t.TransferStartRunProgrammer();
      break;
    case 6:
      jobs.products = bytes.Next() % 5 - 1;
      t.TransferStartSearch("");
      break;
    case 7:
      t.TransferStartPasswordQuery();
      break;
    case 8:
      t.TransferStartPasswordReset();
      break;
    case 9:
      jobs.fail = (bytes.Next() & 1) != 0;
      t.TransferStartProductAppend(record);
      break;
    case 10:
      jobs.fail = (bytes.Next() & 1) != 0;
      t.TransferStartProductRemove(kProduct);
      break;
    default:
      t.TransferStartStoreUserButtons();
      break;
  }
}

bool Terminated(std::span<const char> text) {
  return std::find(text.begin(), text.end(), '\0') != text.end();
}

// The controller parts the engine works with, run as the main loop runs them
// in system mode 4.
struct Rig {
  Rig(zk::FileSystem& files, Jobs& jobs)
      : fs(files), transfers({radio, files, timers, systemMode, jobs, noCompanion, hardware}) {
    timers.Reset();
    radio.emplace(device, host, client, timers);
    radio->Start();
  }

  void Pass() {
    timers.Advance(clock.TimeBase());
    fs.FsService();
    radio->Engine.RfEnginePoll();
    if (systemMode != zk::kModeRadioOperation) return;
    const int progress = transfers.TransferPoll();
    if (progress < -1 || progress > 100) __builtin_trap();
    if (!Terminated(transfers.TransferStatusText) || !Terminated(transfers.SearchText)) {
      __builtin_trap();
    }
    if (!transfers.TransferRunning() &&
        (systemMode != zk::kModeNormal || radio->Engine.RfDirectMode != 0)) {
      __builtin_trap();
    }
  }

  zk::FileSystem& fs;
  QuietHost host;
  QuietDevice device;
  zk::RadioClient client;
  zk::SoftTimers timers;
  zk::ControllerClock clock;
  std::int32_t systemMode = zk::kModeNormal;
  std::optional<zk::RadioLink> radio;
  zk::CompanionLink noCompanion{nullptr};
  zk::HardwareDescription hardware;
  zk::TransferEngine transfers;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Files files;
  files.Restore();
  Bytes bytes(std::span(data, size));
  Jobs jobs;
  Rig c(files.fs, jobs);

  while (!bytes.Empty()) {
    const std::uint8_t op = bytes.Next();
    if (op < 0x40) {
      for (int pass = 0; pass <= op; ++pass) c.Pass();
    } else if (op < 0x80) {
      zk::RfTransferReply& reply = c.radio->Engine.transferReply;
      reply.ack = op & 1;
      const std::size_t length = bytes.Next() % 100;
      for (std::size_t i = 0; i < length && i < reply.data.size(); ++i) {
        reply.data[i] = bytes.Next();
      }
      reply.length = static_cast<std::uint8_t>(std::min(length, reply.data.size()) + 1);
      reply.arrived = 1;
      c.Pass();
    } else if (!c.transfers.TransferRunning()) {
      Start(c.transfers, op, bytes, jobs);
    }
  }

  // Nothing answers any more: whatever runs ends on its own.
  jobs.fail = false;
  const std::uint64_t end = c.clock.Milliseconds() + kLongestWaitMs;
  while (c.transfers.TransferRunning() && c.clock.Milliseconds() < end) c.Pass();
  if (c.transfers.TransferRunning()) __builtin_trap();
  return 0;
}
