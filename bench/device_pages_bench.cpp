// Full draws of the device pages (turnouts, accessories, power supplies,
// charging, DCC command station) and of the radio side's file, program
// update, reset password and test pages: the page's load, its draw and the
// first poll, which draws every value it shows. Each field holds its longest
// text (the file pages: the module's name and picture; their file lists come
// only from a product's answers). CPU time on this machine.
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
#include "products/product_selection.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

// Addresses for the controller and the three product records; kModule is also what the selection,
// the setup target and the file pages point at.
constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kModule = 0x00AB0201;
constexpr std::uint32_t kStation = 0x00CC0001;
constexpr std::uint32_t kSupply = 0x00AB0101;

// A host that drops every message box and repaint request, so pages draw with no window behind
// them.
class QuietHost final : public Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

// An instance guard that never refuses.
class FreeGuard final : public InstanceGuard {
 public:
  bool Acquire() override { return true; }
};

// Read hands back no bytes, so the controller starts with nothing read from storage; Save reports
// success and keeps nothing.
class NoStorageFile final : public StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return true; }
};

// One controller on the build's resources with a turnout module and a power
// supply in its list and under control, every text of the pages at its
// longest.
struct Bench {
  // The folder name carries a random number, so runs at the same time do not share a folder. Every
  // early return below leaves ready false, and FullDraw then skips the benchmark.
  Bench()
      : folder(std::filesystem::temp_directory_path() /
               ("zk-bench-devices-" + std::to_string(std::random_device{}()))),
        disk(Paths{folder}, ProgramResourceFolder(ProgramFolder())) {
    std::filesystem::create_directories(folder);
    // If the world cannot add the controller, c stays null and nothing after this runs.
    WorldController* node = world.AddController({host, guard, storage, disk}, kController);
    if (node == nullptr) return;
    c = &node->Controller;
    world.RunMs(100);
    ProductRecord record;
    record.Address = kModule;
    record.Kind = 4;
    CopyText(record.Model, "XT-2S");
    CopyText(record.Name, "Summit Siding Switches Eastbnd");
    ProductRecord station;
    station.Address = kStation;
    station.Kind = 6;
    CopyText(station.Model, "DCC-1");
    CopyText(station.Name, "Yard Command Station Number 12");
    CopyText(station.PictureName, "KE Loco");
    ProductRecord supply;
    supply.Address = kSupply;
    supply.Kind = 2;
    CopyText(supply.Model, "EBX-75");
    CopyText(supply.Name, "Summit Siding Switches Eastbnd");
    // The three records go in one after another; the first that fails stops the rest and leaves
    // ready false.
    if (!Append(record) || !Append(station) || !Append(supply)) return;
    // The records must be selected before their State fields are filled in below, so the later
    // values are the ones the pages draw.
    c->Devices.Accessory.Select(record);
    c->Devices.DccStation.Choose(station);
    DccStationState& d = c->Devices.DccStation.State;
    d.FaultWord = 0x0020;
    d.PercentReading = 255;
    d.LevelReading = 255;
    // The accessory pages look up the module through this address as well as through the selected
    // record.
    c->Selection.AccessoryAddress = kModule;
    AccessoryState& s = c->Devices.Accessory.State;
    CopyText(s.ProductName, "Summit Siding Switches Eastbnd");
    CopyText(s.Password, "123456789012");
    // Every output gets the same 11-character name, so each output's label is as long as the
    // others.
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
    c->Devices.PowerSupply.Select(supply);
    PowerSupplyState& p = c->Devices.PowerSupply.State;
    CopyText(p.ProductName, "Summit Siding Switches Eastbnd");
    CopyText(p.Password, "123456789012");
    p.OutputOn = 1;
    p.OptionByte = 1;
    p.FaultWord = 0x0020;
    p.PercentReading = 255;
    p.LevelReading = 255;
    ready = true;
  }
  // Runs the product list's append one step at a time. Done gives true. Any result other than
  // Running or Done gives false. 100000 passes that never reach Done also give false, so a list
  // that never finishes cannot hang the bench.
  bool Append(const ProductRecord& record) {
    for (int pass = 0; pass < 100000; ++pass) {
      const ProductListStepResult step = c->Products.ProductListAppendStep(record);
      if (step == ProductListStepResult::Done) return true;
      if (step != ProductListStepResult::Running) return false;
      // After each Running step, one FsService call is the only thing in this loop that moves the
      // file system on.
      c->Fs.FsService();
    }
    return false;
  }
  // The error_code form of remove_all reports a failure into ec instead of throwing, so the
  // destructor never throws.
  ~Bench() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Members start in the order they are declared. folder comes before disk because disk's Paths is
  // built from it. world comes after the services it is given, so it is destroyed before them.
  std::filesystem::path folder;
  QuietHost host;
  FreeGuard guard;
  NoStorageFile storage;
  LinuxDiskFiles disk;
  VirtualWorld world;
  // Points into the world's controller node, so it stays valid only while world lives. It stays
  // null if AddController failed.
  Controller* c = nullptr;
  bool ready = false;
};

// The accessory page's screen arrives with the load: the shipped screen file
// with seven buttons, all of them on.
void ScreenArrived(AccessoryState& s) {
  // FullDraw calls this after every PageLoad, so whatever the load does to these fields, the draw
  // sees them as arrived. The |= keeps any marks already set.
  CopyText(s.ScreenFileName, "Depot Panel");
  s.OutputWord = 0x7F;
  s.DataMarks |= kAccessoryNameArrived | kAccessoryOutputWordArrived;
}

// Each benchmark builds its own Bench, so pages never share a controller. The page function runs
// once, before the loop, so the selections it makes are set a single time. Every page, not only
// BasicSetup, is measured with the same setup target open.
void FullDraw(benchmark::State& state, Page& (*page)(Controller&)) {
  Bench bench;
  if (!bench.ready) {
    state.SkipWithError("no product list: resources missing?");
    return;
  }
  // This comes before BasicSetup.Open, so the selections made inside the lambdas are already in
  // place when the target opens.
  Page& p = page(*bench.c);
  AccessoryState& s = bench.c->Devices.Accessory.State;
  BasicSetupTarget target;
  target.kind = 4;
  target.flags = kSetupVolumeOffered | kSetupPictureChoice;
  target.address = kModule;
  // The target keeps pointers into s. They stay valid because bench outlives the timing loop.
  target.name = s.ProductName;
  target.picture = s.PictureName;
  target.password = s.Password;
  target.responding = &s.Responding;
  target.link = &bench.c->Devices.Accessory;
  target.returnPage = kPageAccessoryControl;
  bench.c->AllPages.BasicSetup.Open(target);
  // Set after Open, so the page draws 100 whatever Open does to this field.
  s.SetupVolume = 100;
  for (auto _ : state) {
    p.PageLoad();
    ScreenArrived(s);
    // This is set again on every pass, beside ScreenArrived, so each draw and poll finds the
    // product information arrived.
    bench.c->Devices.ProductInfo.arrived = true;
    p.PageDraw();
    p.PagePoll();
  }
}

// Each wrapper passes a captureless lambda, which converts to FullDraw's plain function pointer.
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
void BM_FullDrawOfControlPowerSupplyPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.ControlPowerSupply; });
}
void BM_FullDrawOfPowerSupplySetupPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.PowerSupplySetup; });
}
void BM_FullDrawOfPowerSupplySetupKEPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.PowerSupplySetupKE; });
}
void BM_FullDrawOfPowerSupplyInformationPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.PowerSupplyInformation; });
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
// The file pages with the module chosen on the selection page.
Page& WithModuleChosen(Controller& c, PageId page, Page& p) {
  c.Selection.ReturnPage = page;
  c.Selection.ChosenAddress = kModule;
  return p;
}
void BM_FullDrawOfCopyFilePage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& {
    return WithModuleChosen(c, kPageCopyFile, c.AllPages.CopyFile);
  });
}
void BM_FullDrawOfDeleteFilePage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& {
    return WithModuleChosen(c, kPageDeleteFile, c.AllPages.DeleteFile);
  });
}
void BM_FullDrawOfFileManagerPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.FileManager; });
}
void BM_FullDrawOfDccPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.Dcc; });
}
void BM_FullDrawOfControlDccCsPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.ControlDccCs; });
}
void BM_FullDrawOfDccCsInformationPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.DccCsInformation; });
}
// The module is the product to program: its picture (reduced) and name.
void BM_FullDrawOfProgramUpdatePage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& {
    // ChosenAddress is assigned after ChooseProduct, so the module is the chosen product whatever
    // ChooseProduct leaves in that field.
    c.Selection.ChooseProduct(kSelectProduct, kPageProgramUpdate);
    c.Selection.ChosenAddress = kModule;
    return c.AllPages.ProgramUpdate;
  });
}
void BM_FullDrawOfResetPasswordPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.ResetPassword; });
}
void BM_FullDrawOfRfTestPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.RfTest; });
}
void BM_FullDrawOfProgramAndTestPage(benchmark::State& state) {
  FullDraw(state, [](Controller& c) -> Page& { return c.AllPages.ProgramAndTest; });
}
// Each benchmark is registered with times in microseconds, and the library chooses the iteration
// count. A Bench is built once per run, not once per iteration.
BENCHMARK(BM_FullDrawOfControlTurnoutPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfTurnoutInformationPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfTurnoutSetupPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfTurnoutSetupAdvancedPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfControlPowerSupplyPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfPowerSupplySetupPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfPowerSupplySetupKEPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfPowerSupplyInformationPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfAccessoryControlPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfProductBasicSetupPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfChargingPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfCopyFilePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfDeleteFilePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfFileManagerPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfDccPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfControlDccCsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfDccCsInformationPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfProgramUpdatePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfResetPasswordPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfRfTestPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrawOfProgramAndTestPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zk
