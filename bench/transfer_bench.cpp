// A 64 KB file sent to a product over the virtual air, measured in
// controller time against two limits of the direct mode: what it allows at
// best (one 64-byte chunk per exchange, an exchange being the command's
// pass, the answer read two passes later and the next command going out on
// the pass after), and one chunk per retransmission period of the direct
// command (150 ms), the pace a chunk keeps when its first answer is lost.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "controller/controller.h"
#include "core/bytes.h"
#include "platform/disk_files_linux.h"
#include "platform/program_folder.h"
#include "radio/rf_commands.h"
#include "virtual/product_maintenance.h"
#include "virtual/simulated_product.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kProduct = 0x00BE0001;
constexpr std::uint32_t kFileBytes = 64 * 1024;
constexpr double kPassMs = 391.0 / 156.0;
constexpr double kPassesPerChunk = 3.0;
constexpr double kLimitBytesPerSecond = 64.0 * 1000.0 / (kPassesPerChunk * kPassMs);
constexpr double kPacingBytesPerSecond = 64.0 * 1000.0 / RfEngine::kDirectPeriodMs;

class QuietHost final : public Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

class FreeGuard final : public InstanceGuard {
 public:
  bool Acquire() override { return true; }
};

class NoStorageFile final : public StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return true; }
};

// Just enough of a product to take a file over the programming channel and
// read it back.
class Receiver final : public SimulatedProduct {
 public:
  explicit Receiver(VirtualAir& air) : SimulatedProduct(air, kProduct) {
    Handle(COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, 4, [](const ProductCommand&, ProductReply& r) {
      const std::uint8_t reply[5] = {1, 0, 0xBE, 0, 7};
      r.Ack(reply);
    });
    Handle(COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE, 0,
           [](const ProductCommand&, ProductReply& r) { r.Ack(); });
    Handle(COMMAND_SET_RF_CHANNEL, 1, [this](const ProductCommand& c, ProductReply& r) {
      channel_ = c.data[0];
      r.Ack();
    });
    Handle(COMMAND_FILE_IO_GET_CAPACITY, 0, [](const ProductCommand&, ProductReply& r) {
      std::uint8_t reply[8]{};
      PutU32(reply, 4, 1'000'000);
      r.Ack(reply);
    });
    Handle(COMMAND_FILE_IO_WRITE_FILE_START, 5, [this](const ProductCommand& c, ProductReply& r) {
      file_.clear();
      size_ = GetU32(c.data, 1);
      r.Ack();
    });
    Handle(COMMAND_FILE_IO_CHECK_IF_BUSY, 0,
           [](const ProductCommand&, ProductReply& r) { r.Ack(); });
    Handle(COMMAND_FILE_IO_WRITE_FILE_PARTIAL, 2, [this](const ProductCommand& c, ProductReply& r) {
      const std::size_t n = std::min<std::size_t>(c.data[1], c.data.size() - 2);
      file_.insert(file_.end(), c.data.begin() + 2, c.data.begin() + 2 + static_cast<long>(n));
      r.Ack();
    });
    Handle(COMMAND_FILE_IO_GET_FILE_ID, 0, [](const ProductCommand&, ProductReply& r) {
      const std::uint8_t reply[2] = {0, 0};
      r.Ack(reply);
    });
    Handle(COMMAND_FILE_IO_GET_FILE_SIZE, 2, [this](const ProductCommand&, ProductReply& r) {
      std::uint8_t reply[4]{};
      PutU32(reply, 0, static_cast<std::uint32_t>(file_.size()));
      r.Ack(reply);
    });
    Handle(COMMAND_FILE_IO_READ_FILE, 8, [this](const ProductCommand& c, ProductReply& r) {
      const std::uint32_t offset = std::min<std::uint32_t>(GetU32(c.data, 2), file_.size());
      const std::uint32_t n = std::min<std::uint32_t>(GetU16(c.data, 6), file_.size() - offset);
      r.Ack(std::span(file_).subspan(offset, n));
    });
  }
  // The channel follows once the answer is on its way; away from home, a
  // product that hears nothing for two seconds goes back.
  void Advance(std::uint64_t now) override {
    SimulatedProduct::Advance(now);
    if (channel_ != ControllerChannel && now > lastHeard_ + 2000) channel_ = ControllerChannel;
    SetChannel(channel_);
  }

  std::vector<std::uint8_t> file_;
  std::uint32_t size_ = 0;

 private:
  void Heard(const AirPacket&) override { lastHeard_ = Now(); }

  std::uint8_t channel_ = ControllerChannel;
  std::uint64_t lastHeard_ = 0;
};

ProductDescription Locomotive() {
  ProductDescription spec;
  spec.kind = PRODUCT_LOCOMOTIVE;
  spec.model = "VD-3S";
  spec.address = kProduct;
  spec.name = "Big Boy";
  return spec;
}

struct Bench {
  Bench(unsigned lossPercent, bool layoutProduct)
      : folder(std::filesystem::temp_directory_path() / "zk-bench-transfer"),
        disk(Paths{folder}, ProgramResourceFolder(ProgramFolder())),
        receiver(layoutProduct ? nullptr : &world.AddProduct<Receiver>()),
        locomotive(layoutProduct ? &world.AddProduct(Locomotive()) : nullptr) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    node = world.AddController({host, guard, storage, disk}, kController);
    world.RunMs(500);
    Controller& c = node->Controller;
    std::vector<std::uint8_t> file(kFileBytes);
    std::array<std::uint8_t, 256> header{};
    const int headerLength = FileSystem::FsBuildHeader(header, "Big Sound", "Sound", "1");
    std::copy_n(header.begin(), headerLength, file.begin());
    for (std::size_t i = static_cast<std::size_t>(headerLength); i < file.size(); ++i) {
      file[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
    }
    c.Fs.FsServiceUntilIdle();
    c.Fs.FsCreateFile(kFileBytes);
    for (std::size_t at = 0; at < file.size(); at += 256) {
      c.Fs.FsServiceUntilIdle();
      c.Fs.FsWriteFile(std::span(file).subspan(at, 256));
    }
    c.Fs.FsServiceUntilIdle();
    local = c.Fs.FsFindFile("Big Sound");
    sent = std::move(file);
    world.Air().SetConditions({.dropPercent = lossPercent});
    Run([](TransferEngine& t) { return t.TransferStartTakeControlForUpdate(kProduct, "", "x"); });
  }
  ~Bench() { std::filesystem::remove_all(folder); }

  TransferEngine& T() { return node->Controller.Transfers; }
  bool Received() const {
    if (receiver != nullptr) return receiver->file_ == sent;
    const ProductFileStore& files = locomotive->Maintenance()->Files();
    const int id = files.Find("Big Sound");
    return id >= 0 && files.At(static_cast<std::size_t>(id))->bytes == sent;
  }
  bool Running() { return T().TransferRunning(); }
  template <class Starter>
  void Run(Starter starter) {
    T().TransferEnterFileMode();
    starter(T());
    while (Running()) world.Step();
  }

  std::filesystem::path folder;
  QuietHost host;
  FreeGuard guard;
  NoStorageFile storage;
  LinuxDiskFiles disk;
  VirtualWorld world;
  Receiver* receiver;
  SimulatedProduct* locomotive;
  WorldController* node = nullptr;
  int local = -1;
  std::vector<std::uint8_t> sent;
};

// range(0): loss in percent; range(1): 1 for a layout locomotive, which
// also spends time erasing and committing its flash.
void SendFile(benchmark::State& state) {
  Bench bench(static_cast<unsigned>(state.range(0)), state.range(1) != 0);
  if (bench.local < 0) {
    state.SkipWithError("the file could not be stored");
    return;
  }
  double writeMs = 0;
  double wholeMs = 0;
  int failures = 0;
  for (auto _ : state) {
    const std::uint64_t start = bench.world.Now();
    std::uint64_t written = 0;
    bench.T().TransferEnterFileMode();
    bench.T().TransferStartSendFile(kProduct, bench.local);
    while (bench.Running()) {
      bench.world.Step();
      if (written == 0 && bench.T().TransferState == TransferStateCode::SendAskFileId) {
        written = bench.world.Now();
      }
    }
    if ((bench.T().TransferFlags & TRANSFER_FAILED) != 0 || !bench.Received()) {
      ++failures;
      continue;
    }
    // From the first chunk's command to the last chunk's answer, as the
    // write mover sees it, and the whole operation with its read-back.
    writeMs += static_cast<double>(written - start);
    wholeMs += static_cast<double>(bench.world.Now() - start);
  }
  const double done = static_cast<double>(state.iterations() - failures);
  if (done == 0) {
    state.SkipWithError("every send failed");
    return;
  }
  state.counters["write_B_per_s"] = kFileBytes * 1000.0 / (writeMs / done);
  state.counters["whole_B_per_s"] = kFileBytes * 1000.0 / (wholeMs / done);
  state.counters["limit_B_per_s"] = kLimitBytesPerSecond;
  state.counters["pacing_B_per_s"] = kPacingBytesPerSecond;
  state.counters["write_of_limit"] = kFileBytes * 1000.0 / (writeMs / done) / kLimitBytesPerSecond;
  state.counters["write_of_pacing"] =
      kFileBytes * 1000.0 / (writeMs / done) / kPacingBytesPerSecond;
  state.counters["failed"] = failures;
}
BENCHMARK(SendFile)->Args({0, 0})->Args({20, 0})->Args({0, 1})->Args({20, 1})->Iterations(3)->Unit(
    benchmark::kMillisecond);

}  // namespace
}  // namespace zk
