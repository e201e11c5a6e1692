// Full draws of the turnout, accessory and charging pages: the page's load,
// its draw and the first poll, which draws every value it shows. Each field
// holds its longest text. CPU time on this machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "controller/controller.h"
#include "core/bytes.h"
#include "devices/device_records.h"
#include "platform/disk_files_linux.h"
#include "platform/program_folder.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kModule = 0x00AB0201;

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

// One controller on the build's resources with a turnout module in its list
// and under control, every text of the pages at its longest.
struct Bench {
  Bench()
      : folder(std::filesystem::temp_directory_path() /
               ("zk-bench-devices-" + std::to_string(std::random_device{}()))),
        disk(Paths{folder}, ProgramResourceFolder(ProgramFolder())) {
    std::filesystem::create_directories(folder);
    WorldController* node = world.AddController({host, guard, storage, disk}, kController);
    if (node == nullptr) return;
    c = &node->Controller;
    world.RunMs(100);
    ProductRecord record;
    record.Address = kModule;
    record.Kind = 4;
    CopyText(record.Model, "XT-2S");
    CopyText(record.Name, "Summit Siding Switches Eastbnd");
    for (int pass = 0; pass < 100000; ++pass) {
      const ProductListStepResult step = c->Products.ProductListAppendStep(record);
      if (step == ProductListStepResult::Done) break;
      if (step != ProductListStepResult::Running) return;
      c->Fs.FsService();
    }
    c->Devices.Accessory.Select(record);
    c->Selection.AccessoryAddress = kModule;
    AccessoryState& s = c->Devices.Accessory.State;
    CopyText(s.ProductName, "Summit Siding Switches Eastbnd");
    CopyText(s.Password, "123456789012");
    for (auto& name : s.OutputNames) CopyText(name, "Wye Track W");
    s.OutputStyles = {0, 1, 2, 0};
    s.OutputStates = 0x9A;
    s.FaultWord = 0x0021;
    s.ActivationTime = 8000;
    s.PowerUpTime = 4718;
    ProductInfo& info = c->Devices.ProductInfo;
    CopyText(info.programName, "PR2392TURNOU");
    CopyText(info.programRevision, "10.25");
    CopyText(info.hardwareName, "XT2 Main Board");
    CopyText(info.hardwareRevision, "1.00");
    ready = true;
  }
  ~Bench() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::filesystem::path folder;
  QuietHost host;
  FreeGuard guard;
  NoStorageFile storage;
  LinuxDiskFiles disk;
  VirtualWorld world;
  Controller* c = nullptr;
  bool ready = false;
};

// The accessory page's screen arrives with the load: the shipped screen file
// with seven buttons, all of them on.
void ScreenArrived(AccessoryState& s) {
  CopyText(s.ScreenFileName, "Depot Panel");
  s.OutputWord = 0x7F;
  s.DataMarks |= kAccessoryNameArrived | kAccessoryOutputWordArrived;
}

void FullDraw(benchmark::State& state, Page& (*page)(Controller&)) {
  Bench bench;
  if (!bench.ready) {
    state.SkipWithError("no product list: resources missing?");
    return;
  }
  Page& p = page(*bench.c);
  AccessoryState& s = bench.c->Devices.Accessory.State;
  BasicSetupTarget target;
  target.kind = 4;
  target.flags = kSetupVolumeOffered | kSetupPictureChoice;
  target.address = kModule;
  target.name = s.ProductName;
  target.picture = s.PictureName;
  target.password = s.Password;
  target.responding = &s.Responding;
  target.link = &bench.c->Devices.Accessory;
  target.returnPage = kPageAccessoryControl;
  bench.c->AllPages.BasicSetup.Open(target);
  s.SetupVolume = 100;
  for (auto _ : state) {
    p.PageLoad();
    ScreenArrived(s);
    bench.c->Devices.ProductInfo.arrived = true;
    p.PageDraw();
    p.PagePoll();
  }
}

void BM_FullDrawOfControlTurnoutPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.ControlTurnout; });
}
void BM_FullDrawOfTurnoutInformationPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.TurnoutInformation; });
}
void BM_FullDrawOfTurnoutSetupPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.TurnoutSetup; });
}
void BM_FullDrawOfTurnoutSetupAdvancedPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.TurnoutSetupAdvanced; });
}
void BM_FullDrawOfAccessoryControlPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.AccessoryControl; });
}
void BM_FullDrawOfProductBasicSetupPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.BasicSetup; });
}
void BM_FullDrawOfChargingPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.Charging; });
}
BENCHMARK(BM_FullDrawOfControlTurnoutPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfTurnoutInformationPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfTurnoutSetupPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfTurnoutSetupAdvancedPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfAccessoryControlPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfProductBasicSetupPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfChargingPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zk
