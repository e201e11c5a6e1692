// The controller's own update of a 1 MB set of files from the companion over
// this machine's loopback sockets, against a plain copy of the same files
// from one folder to another.
//
// The update runs main-loop passes back to back, each reply handed to the
// controller before its next pass, as it is when the window runs a pass every
// 2.5 ms: controller time is what a user waits, wall time what the PC spends.
// The update leaves its files in the controller's flash image, which reaches
// the disk only at the orderly stop (the whole image, flushed): Update/0 is
// measured against PlainCopy/0, left to the page cache, and Update/1 (the
// image saved after it) against PlainCopy/1, each file flushed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "controller/controller.h"
#include "platform/disk_files_linux.h"
#include "platform/file_storage.h"
#include "platform/local_network.h"
#include "platform/program_folder.h"
#include "platform/udp_socket.h"
#include "virtual/companion_server.h"

namespace zk {
namespace {

constexpr std::size_t kFiles = 8;
constexpr std::size_t kSetBytes = 1024 * 1024;
constexpr std::uint64_t kLongestUpdateMs = 10 * 60'000;

class QuietHost final : public Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

class FreeGuard final : public InstanceGuard {
 public:
  bool Acquire() override { return true; }
};

// The system's sockets, which also tell how many datagrams their reader has
// finished with (it is back for the next one); only the receive socket is read.
class WatchedNetwork final : public LocalNetwork {
 public:
  std::unique_ptr<DatagramSocket> OpenSocket(std::uint16_t port) override {
    std::unique_ptr<DatagramSocket> socket = system_.OpenSocket(port);
    if (!socket) return socket;
    return std::make_unique<Watched>(std::move(socket), handled);
  }
  std::uint16_t LocalPort(const DatagramSocket& socket) const override {
    const auto* watched = dynamic_cast<const Watched*>(&socket);
    return system_.LocalPort(watched != nullptr ? *watched->inner : socket);
  }
  std::optional<std::uint32_t> OwnNameAddress() override { return system_.OwnNameAddress(); }
  bool AddressOfThisMachine(std::uint32_t address) override {
    return system_.AddressOfThisMachine(address);
  }

  std::atomic<std::uint32_t> handled{0};

 private:
  struct Watched final : DatagramSocket {
    Watched(std::unique_ptr<DatagramSocket> socket, std::atomic<std::uint32_t>& count)
        : inner(std::move(socket)), handled(count) {}
    bool Send(const DatagramPeer& to, std::span<const std::uint8_t> datagram) override {
      return inner->Send(to, datagram);
    }
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, DatagramPeer& from,
                                       int timeoutMs) override {
      if (taken) ++handled;
      auto length = inner->Receive(buffer, from, timeoutMs);
      taken = length.has_value();
      return length;
    }
    std::unique_ptr<DatagramSocket> inner;
    std::atomic<std::uint32_t>& handled;
    bool taken = false;
  };
  SystemLocalNetwork system_;
};

// kFiles controller files of kSetBytes in all, headers included.
std::vector<UpdateFile> UpdateSet() {
  std::vector<UpdateFile> files;
  for (std::size_t f = 0; f < kFiles; ++f) {
    const std::string name = "Update Part " + std::to_string(f);
    std::vector<std::uint8_t> bytes(kSetBytes / kFiles);
    std::array<std::uint8_t, FileSystem::kHeaderWindow> header{};
    const int length = FileSystem::FsBuildHeader(header, name.c_str(), "Update", "1");
    std::copy_n(header.begin(), length, bytes.begin());
    for (std::size_t i = static_cast<std::size_t>(length); i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 13 + f + (i >> 9));
    }
    files.push_back({name, std::move(bytes)});
  }
  return files;
}

// An empty folder of its own, removed again with it.
struct TempFolder {
  explicit TempFolder(const char* name) : path(std::filesystem::temp_directory_path() / name) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

struct UpdateRig {
  UpdateRig()
      : folder("zk-bench-companion-update"),
        disk(Paths{folder.path}, ProgramResourceFolder(ProgramFolder())),
        storage(folder.path / "storage") {
    companionSocket.Open(0);
    controller = std::make_unique<Controller>(ControllerServices{
        .host = host,
        .instanceGuard = guard,
        .storageFile = storage,
        .diskFiles = disk,
        .localNetwork = &network,
        .companionPorts = {.transmit = companionSocket.LocalPort(), .receive = 0}});
    ready = controller->ControllerInit() == StartResult::kStarted;
    for (int i = 0; i < 40; ++i) controller->MainLoopPass();
    server.emplace(companionSocket, UpdateSet(), std::nullopt, controller->Companion.ReceivePort());
  }
  // The whole update; false when it failed.
  bool Run() {
    Controller& c = *controller;
    if (c.Transfers.TransferEnterFileMode() == 0 ||
        c.Transfers.TransferStartControllerUpdate() == 0) {
      return false;
    }
    const std::uint64_t end = c.Clock.Milliseconds() + kLongestUpdateMs;
    while (c.Transfers.TransferRunning() && c.Clock.Milliseconds() < end) {
      c.MainLoopPass();
      server->Receive(0);
      ++passes;
      // A reply lost on the way is the engine's to send again.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (network.handled.load() < server->Requests() &&
             std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
      }
    }
    return (c.Transfers.TransferFlags & TRANSFER_FAILED) == 0 &&
           c.Transfers.SoftwareUpdateStatus == 4;
  }

  TempFolder folder;
  QuietHost host;
  FreeGuard guard;
  LinuxDiskFiles disk;
  DiskStorageFile storage;
  WatchedNetwork network;
  UdpSocket companionSocket;
  std::unique_ptr<Controller> controller;
  std::optional<CompanionServer> server;
  bool ready = false;
  std::uint64_t passes = 0;
};

// range(0): 1 when the controller's image is saved after the update.
void Update(benchmark::State& state) {
  UpdateRig rig;
  if (!rig.ready) {
    state.SkipWithError("the controller did not start");
    return;
  }
  const bool save = state.range(0) != 0;
  double controllerMs = 0;
  double wallMs = 0;
  std::uint64_t passes = 0;
  for (auto _ : state) {
    const std::uint64_t start = rig.controller->Clock.Milliseconds();
    const auto wallStart = std::chrono::steady_clock::now();
    rig.passes = 0;
    if (!rig.Run() || (save && !rig.controller->SaveStorageImage())) {
      state.SkipWithError("the update failed");
      return;
    }
    wallMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
            .count();
    controllerMs += static_cast<double>(rig.controller->Clock.Milliseconds() - start);
    passes += rig.passes;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["controller_ms"] = controllerMs / n;
  state.counters["wall_ms"] = wallMs / n;
  state.counters["passes"] = static_cast<double>(passes) / n;
  state.counters["bytes"] = kSetBytes;
}
BENCHMARK(Update)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files copied from one folder to another; range(0): 1 when each
// copy is flushed to the disk before the next.
void PlainCopy(benchmark::State& state) {
  const TempFolder temp("zk-bench-companion-copy");
  const std::filesystem::path& folder = temp.path;
  std::filesystem::create_directories(folder / "from");
  std::filesystem::create_directories(folder / "to");
  const std::vector<UpdateFile> files = UpdateSet();
  for (const UpdateFile& f : files) {
    std::ofstream(folder / "from" / f.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()),
               static_cast<std::streamsize>(f.bytes.size()));
  }
  const bool flush = state.range(0) != 0;
  std::vector<char> buffer(kSetBytes / kFiles);
  for (auto _ : state) {
    for (const UpdateFile& f : files) {
      std::ifstream in(folder / "from" / f.name, std::ios::binary);
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const std::size_t got = static_cast<std::size_t>(in.gcount());
      const std::string to = (folder / "to" / f.name).string();
      const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const bool written = fd >= 0 &&
                           ::write(fd, buffer.data(), got) == static_cast<ssize_t>(got) &&
                           (!flush || ::fsync(fd) == 0);
      if (fd >= 0) ::close(fd);
      if (!written) {
        state.SkipWithError("the copy failed");
        return;
      }
    }
  }
  state.counters["bytes"] = kSetBytes;
}
BENCHMARK(PlainCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zk
