// Datagrams of any sender, size and magic into the companion link's receive
// thread while the transfer engine runs the controller's own update over it.
// Each datagram is handed to the thread and the input goes on only once the
// thread has dealt with it, so a run depends on the input alone.
//
// Checked on every datagram: the thread keeps it exactly when it comes from
// this machine, holds the receive magic and fits; else it counts it dropped.
// Checked on every send: the companion is reached on this machine only, and
// one socket at a time holds the receive port. Checked after every pass:
// progress stays within its range and the texts stay terminated. Checked at
// the end: with nothing more answered, the update ends on its own.
//
// Input bytes (a missing byte reads as 0):
//   first       how this machine's name looks up: bit 0 set fails, bit 1 set
//               names another machine
//   0x00..0x3F  run op + 1 passes
//   0x40..0x7F  a datagram: bit 0 puts the receive magic before its bytes,
//               bit 1 ends them with their checksum, bit 2 makes it 256
//               bytes longer (zeros), bits 3..5 pick the sender (0..4 the
//               loopback address, 5 another loopback address, 6 this
//               machine's name, 7 another machine); then a length byte and
//               that many bytes
//   0x80..0xBF  start the update again when none runs
//   0xC0..0xFF  the system refuses the next send

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "air_datagrams.h"
#include "core/bytes.h"
#include "core/controller_identity.h"
#include "core/local_network.h"
#include "core/soft_timers.h"
#include "core/system_mode.h"
#include "radio/companion_link.h"
#include "radio/radio_link.h"
#include "radio/transfer_engine.h"
#include "storage/file_system.h"
#include "storage/storage_file.h"
#include "storage/storage_image.h"

namespace {

constexpr std::uint32_t kNameAddress = 0xC0A80007;  // 192.168.0.7, this machine
constexpr std::uint32_t kOtherMachine = 0x0A000001;
constexpr std::uint32_t kOtherLoopback = 0x7F2D0607;
// Four tries of the reply time and the file system's work: no update waits longer.
constexpr std::uint32_t kLongestWaitMs = 20'000;

struct Datagram {
  zk::DatagramPeer from;
  std::vector<std::uint8_t> bytes;
};

// What passes between the fuzzer and the socket on the receive port.
struct Wire {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Datagram> queue;
  // A datagram the receive thread has taken and not yet finished with.
  bool inHand = false;
  int readers = 0;
  bool bound = false;
  bool refuseNextSend = false;
  std::uint32_t sent = 0;
};

class WireSocket final : public zk::DatagramSocket {
 public:
  WireSocket(Wire& wire, bool receivePort) : wire_(wire), receivePort_(receivePort) {}
  ~WireSocket() override {
    if (!receivePort_) return;
    const std::lock_guard hold(wire_.lock);
    wire_.bound = false;
  }

  bool Send(const zk::DatagramPeer& to, std::span<const std::uint8_t> datagram) override {
    if (!to.OnThisMachine() || datagram.size() > zk::CompanionLink::kMaxDatagram ||
        datagram.size() < zk::CompanionLink::kMagicBytes ||
        zk::GetU32(datagram, 0) != zk::CompanionLink::kTransmitMagic) {
      __builtin_trap();
    }
    const std::lock_guard hold(wire_.lock);
    ++wire_.sent;
    return !std::exchange(wire_.refuseNextSend, false);
  }

  // Returns early with nothing rather than wait out the whole time: only the
  // link's shut-down, which does not wake a socket, waits on it.
  std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, zk::DatagramPeer& from,
                                     int timeoutMs) override {
    if (!receivePort_) __builtin_trap();
    std::unique_lock hold(wire_.lock);
    if (++wire_.readers > 1) __builtin_trap();
    // Back for the next one: the last is dealt with.
    wire_.inHand = false;
    wire_.changed.notify_all();
    wire_.changed.wait_for(hold, std::chrono::milliseconds(std::min(timeoutMs, 1)),
                           [this] { return !wire_.queue.empty(); });
    --wire_.readers;
    if (wire_.queue.empty()) return std::nullopt;
    Datagram d = std::move(wire_.queue.front());
    wire_.queue.pop_front();
    wire_.inHand = true;
    std::copy_n(d.bytes.begin(), std::min(d.bytes.size(), buffer.size()), buffer.begin());
    from = d.from;
    return d.bytes.size();
  }

 private:
  Wire& wire_;
  bool receivePort_;
};

class WireNetwork final : public zk::LocalNetwork {
 public:
  explicit WireNetwork(Wire& wire) : wire_(wire) {}

  std::unique_ptr<zk::DatagramSocket> OpenSocket(std::uint16_t port) override {
    if (port == 0) return std::make_unique<WireSocket>(wire_, false);
    const std::lock_guard hold(wire_.lock);
    // A new link on the port only after the old one has let it go.
    if (port != zk::CompanionPorts{}.receive || wire_.bound) __builtin_trap();
    wire_.bound = true;
    return std::make_unique<WireSocket>(wire_, true);
  }
  std::uint16_t LocalPort(const zk::DatagramSocket&) const override {
    return zk::CompanionPorts{}.receive;
  }
  std::optional<std::uint32_t> OwnNameAddress() override { return nameAddress; }
  bool AddressOfThisMachine(std::uint32_t address) override {
    return address == kNameAddress || (address >> 24) == 127;
  }

  std::optional<std::uint32_t> nameAddress;

 private:
  Wire& wire_;
};

class NoFile final : public zk::StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return false; }
};

// The controller's file system, holding one older copy of a file the update
// may bring; each input starts from it again.
struct Files {
  Files() : image(file), fs(image) {
    image.LoadStorageImage();
    fs.FsMount();
    fs.FsServiceUntilIdle();
  }
  void Restore() {
    fs.FsServiceUntilIdle();
    while (fs.FsFileCount() > 0) {
      fs.FsDeleteFile(fs.FsFileCount() - 1);
      fs.FsServiceUntilIdle();
    }
    std::array<std::uint8_t, zk::FileSystem::kHeaderWindow> header{};
    const int length = zk::FileSystem::FsBuildHeader(header, "Old", "Update", "1");
    if (fs.FsCreateFile(static_cast<std::uint32_t>(length) + 10) != zk::kFsOk) __builtin_trap();
    fs.FsServiceUntilIdle();
    fs.FsWriteFile(std::span(header).first(static_cast<std::size_t>(length)));
    fs.FsServiceUntilIdle();
    fs.FsWriteFile(std::array<std::uint8_t, 10>{});
    fs.FsServiceUntilIdle();
  }
  NoFile file;
  zk::StorageImage image;
  zk::FileSystem fs;
};

class NoJobs final : public zk::TransferLocalJobs {
 public:
  int ProductCount() const override { return 0; }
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

bool Terminated(std::span<const char> text) {
  return std::find(text.begin(), text.end(), '\0') != text.end();
}

std::uint8_t Sum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

// The engine and the link as the controller's main loop runs them.
struct Rig {
  Rig(zk::FileSystem& files, std::optional<std::uint32_t> nameAddress)
      : network(wire),
        link(&network),
        transfers({noRadio, files, timers, systemMode, jobs, link, hardware}) {
    network.nameAddress = nameAddress;
    timers.Reset();
    transfers.StartCompanionLink();
  }

  void Pass() {
    timers.Advance(clock.TimeBase());
    const int progress = transfers.TransferPoll();
    if (progress < -1 || progress > 100 || transfers.UpdateProgress < 0 ||
        transfers.UpdateProgress > 100 || transfers.SoftwareUpdateStatus > 4 ||
        !Terminated(transfers.TransferStatusText)) {
      __builtin_trap();
    }
  }

  // Hands `d` to the receive thread and waits until it is done with it.
  void Deliver(Datagram d) {
    if (!link.Running()) return;
    const auto& b = d.bytes;
    const bool kept = b.size() >= zk::CompanionLink::kMagicBytes &&
                      b.size() <= zk::CompanionLink::kMaxDatagram &&
                      (d.from.OnThisMachine() || d.from.address == ownAddress) &&
                      zk::GetU32(b, 0) == zk::CompanionLink::kReceiveMagic;
    const std::uint32_t dropped = link.Dropped();
    std::unique_lock hold(wire.lock);
    wire.queue.push_back(std::move(d));
    wire.changed.notify_all();
    wire.changed.wait(hold, [this] { return wire.queue.empty() && !wire.inHand; });
    hold.unlock();
    if (link.Dropped() != dropped + (kept ? 0 : 1)) __builtin_trap();
  }

  Wire wire;
  WireNetwork network;
  zk::CompanionLink link;
  std::optional<zk::RadioLink> noRadio;
  zk::SoftTimers timers;
  zk::ControllerClock clock;
  std::int32_t systemMode = zk::kModeRadioOperation;
  NoJobs jobs;
  zk::HardwareDescription hardware;
  zk::TransferEngine transfers;
  // The name's address when it belongs to this machine: the link takes it
  // as this machine's.
  std::uint32_t ownAddress = zk::DatagramPeer::kLoopback;
};

Datagram NextDatagram(zk::fuzz::Bytes& bytes, std::uint8_t op) {
  constexpr std::array<std::uint32_t, 8> kSenders = {zk::DatagramPeer::kLoopback,
                                                     zk::DatagramPeer::kLoopback,
                                                     zk::DatagramPeer::kLoopback,
                                                     zk::DatagramPeer::kLoopback,
                                                     zk::DatagramPeer::kLoopback,
                                                     kOtherLoopback,
                                                     kNameAddress,
                                                     kOtherMachine};
  Datagram d{{kSenders[(op >> 3) & 7], zk::CompanionPorts{}.transmit}, {}};
  if ((op & 1) != 0) {
    d.bytes.resize(zk::CompanionLink::kMagicBytes);
    zk::PutU32(d.bytes, 0, zk::CompanionLink::kReceiveMagic);
  }
  const std::vector<std::uint8_t> body = bytes.Take(bytes.Next());
  const std::size_t start = d.bytes.size();
  d.bytes.insert(d.bytes.end(), body.begin(), body.end());
  if ((op & 2) != 0) d.bytes.push_back(Sum(std::span(d.bytes).subspan(start)));
  if ((op & 4) != 0) d.bytes.resize(d.bytes.size() + 256);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Files files;
  files.Restore();
  zk::fuzz::Bytes bytes({data, size});
  const std::uint8_t lookup = bytes.Next();
  std::optional<std::uint32_t> nameAddress;
  if ((lookup & 1) == 0) nameAddress = (lookup & 2) != 0 ? kOtherMachine : kNameAddress;
  Rig c(files.fs, nameAddress);
  if (nameAddress == kNameAddress) c.ownAddress = kNameAddress;
  c.transfers.TransferStartControllerUpdate();

  while (!bytes.Empty()) {
    const std::uint8_t op = bytes.Next();
    if (op < 0x40) {
      for (int pass = 0; pass <= op; ++pass) c.Pass();
    } else if (op < 0x80) {
      c.Deliver(NextDatagram(bytes, op));
    } else if (op < 0xC0) {
      if (!c.transfers.TransferRunning()) c.transfers.TransferStartControllerUpdate();
    } else {
      const std::lock_guard hold(c.wire.lock);
      c.wire.refuseNextSend = true;
    }
  }

  // Nothing answers any more: the update ends on its own.
  const std::uint64_t end = c.clock.Milliseconds() + kLongestWaitMs;
  while (c.transfers.TransferRunning() && c.clock.Milliseconds() < end) c.Pass();
  if (c.transfers.TransferRunning()) __builtin_trap();
  return 0;
}
