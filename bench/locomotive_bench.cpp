// Driving simulated locomotives from a whole controller on the virtual air.
// The knob-to-track figures are in controller milliseconds (the clock the
// main loop keeps, 391/156 ms per pass), counted by stepping the world; the
// pass figures are CPU time on this machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "core/bytes.h"
#include "platform/disk_files_linux.h"
#include "platform/program_folder.h"
#include "products/button_definitions.h"
#include "radio/rf_commands.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kFirstLocomotive = 0x00AB0001;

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

// Counts the speed commands a locomotive carried out.
class CountingLocomotive final : public SimulatedLocomotive {
 public:
  using SimulatedLocomotive::SimulatedLocomotive;
  int speedCommands = 0;

 private:
  void Executed(const ProductCommand& command) override {
    speedCommands += command.code == COMMAND_SET_DATA && command.data[1] == 3;
  }
};

// One controller on the build's resources with `count` locomotives it has
// taken control of, the last one selected and bound to the knob.
struct Layout {
  explicit Layout(int count)
      : folder(std::filesystem::temp_directory_path() /
               ("zk-bench-locomotive-" + std::to_string(std::random_device{}()))),
        disk(Paths{folder}, ProgramResourceFolder(ProgramFolder())) {
    std::filesystem::create_directories(folder);
    WorldController* node = world.AddController({host, guard, storage, disk}, kController);
    if (node == nullptr) return;
    c = &node->Controller;
    world.RunMs(100);
    for (int i = 0; i < count; ++i) {
      ProductDescription spec;
      spec.kind = SimulatedLocomotive::kKind;
      spec.address = kFirstLocomotive + static_cast<std::uint32_t>(i);
      spec.model = "VD-3S";
      spec.name = "Locomotive " + std::to_string(i + 1);
      locomotives.push_back(&world.AddProduct<CountingLocomotive>(spec));
      if (!Take(spec.address)) return;
      // Moving, so that it stays under control once another is selected.
      Turn(100);
    }
    ready = true;
  }
  ~Layout() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  bool Take(std::uint32_t address) {
    ProductRecord record;
    record.Address = address;
    record.Kind = PRODUCT_LOCOMOTIVE;
    LocomotiveSlot* slot = c->Control.LocomotiveSlotAdd(record);
    if (slot == nullptr) return false;
    c->Control.PickLocomotive(*slot);
    // Control is taken once the knob drives the locomotive.
    for (int pass = 0; pass < 4000; ++pass) {
      world.Step();
      if (c->KnobTarget == &slot->Speed) {
        world.RunMs(60);
        return true;
      }
    }
    return false;
  }
  // The record the pages show of a locomotive: its name and picture.
  bool List(std::uint32_t address, const char* name, const char* model = "VD-3S") {
    ProductRecord record;
    record.Address = address;
    record.Kind = PRODUCT_LOCOMOTIVE;
    CopyText(record.Model, model);
    CopyText(record.Name, name);
    CopyText(record.PictureName, "KE Loco");
    for (int pass = 0; pass < 100000; ++pass) {
      switch (c->Products.ProductListAppendStep(record)) {
        case ProductListStepResult::Running:
          c->Fs.FsService();
          break;
        case ProductListStepResult::Done:
          return true;
        case ProductListStepResult::Failed:
          return false;
      }
    }
    return false;
  }
  void Turn(std::uint16_t value) {
    c->KnobValue = value;
    world.RunMs(200);
  }
  CountingLocomotive& Driven() { return *locomotives.back(); }
  // Controller ms until the driven locomotive runs at `speed`.
  double StepsUntil(std::int32_t speed) {
    const std::uint64_t start = world.Now();
    while (Driven().Speed() != speed) world.Step();
    return static_cast<double>(world.Now() - start);
  }

  std::filesystem::path folder;
  QuietHost host;
  FreeGuard guard;
  NoStorageFile storage;
  LinuxDiskFiles disk;
  VirtualWorld world;
  Controller* c = nullptr;
  std::vector<CountingLocomotive*> locomotives;
  bool ready = false;
};

void Report(benchmark::State& state, std::vector<double>& samples, const std::string& name) {
  std::ranges::sort(samples);
  state.counters[name + "_median"] = samples[samples.size() / 2];
  state.counters[name + "_worst"] = samples.back();
}

// One wheel notch (10 of 1000) at a random moment; how long until the
// locomotive runs at the new speed.
void BM_KnobNotchToTrack(benchmark::State& state) {
  Layout layout(1);
  if (!layout.ready) {
    state.SkipWithError("no control of the locomotive: resources missing?");
    return;
  }
  std::mt19937 random(11);
  std::vector<double> samples;
  for (auto _ : state) {
    for (int n = 0; n < 1000; ++n) {
      layout.world.RunMs(random() % 200);
      const auto speed =
          static_cast<std::uint16_t>(layout.c->KnobValue >= 990 ? 0 : layout.c->KnobValue + 10);
      layout.c->KnobValue = speed;
      samples.push_back(layout.StepsUntil(speed));
    }
  }
  Report(state, samples, "notch_ms");
}
BENCHMARK(BM_KnobNotchToTrack)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fifty notches, one per 10 ms tick, from a random moment: how long from the
// last notch until the locomotive runs at the final speed, and how many
// speed commands it carried out for the whole burst.
void BM_KnobBurstToTrack(benchmark::State& state) {
  Layout layout(1);
  if (!layout.ready) {
    state.SkipWithError("no control of the locomotive: resources missing?");
    return;
  }
  std::mt19937 random(12);
  std::vector<double> samples;
  std::vector<double> commands;
  for (auto _ : state) {
    for (int burst = 0; burst < 200; ++burst) {
      layout.world.RunMs(200 + random() % 200);
      const int before = layout.Driven().speedCommands;
      const bool up = layout.c->KnobValue < 500;
      for (int notch = 0; notch < 50; ++notch) {
        layout.c->KnobValue = static_cast<std::uint16_t>(layout.c->KnobValue + (up ? 10 : -10));
        if (notch < 49) layout.world.RunMs(10);
      }
      samples.push_back(layout.StepsUntil(layout.c->KnobValue));
      layout.world.RunMs(200);
      commands.push_back(layout.Driven().speedCommands - before);
    }
  }
  Report(state, samples, "burst_ms");
  Report(state, commands, "commands");
}
BENCHMARK(BM_KnobBurstToTrack)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole control page of a driven locomotive as it appears: load, draw
// (frame, picture, name) and the first poll (function buttons, direction,
// link, speed, status). CPU time on this machine.
void BM_FullDrawOfControlPage(benchmark::State& state) {
  Layout layout(0);
  if (!layout.ready || !layout.List(kFirstLocomotive, "Southern Pacific Daylight 4449X")) {
    state.SkipWithError("no product list: resources missing?");
    return;
  }
  ProductDescription spec;
  spec.kind = SimulatedLocomotive::kKind;
  spec.address = kFirstLocomotive;
  spec.model = "VD-3S";
  layout.world.AddProduct<CountingLocomotive>(spec);
  if (!layout.Take(kFirstLocomotive)) {
    state.SkipWithError("no control of the locomotive");
    return;
  }
  layout.c->Control.ButtonDefinitions = DefaultButtonDefinitions();
  Page& page = layout.c->AllPages.ControlLocomotive;
  for (auto _ : state) {
    page.PageLoad();
    page.PageDraw();
    page.PagePoll();
  }
}
BENCHMARK(BM_FullDrawOfControlPage)->Unit(benchmark::kMicrosecond);

// The stop all page: load and draw.
void BM_FullDrawOfStopAllPage(benchmark::State& state) {
  Layout layout(0);
  if (!layout.ready) {
    state.SkipWithError("resources missing?");
    return;
  }
  Page& page = layout.c->AllPages.StopAll;
  for (auto _ : state) {
    page.PageLoad();
    page.PageDraw();
    page.PagePoll();
  }
}
BENCHMARK(BM_FullDrawOfStopAllPage)->Unit(benchmark::kMicrosecond);

// The locomotive information, linked locomotives and setup pages of a link
// of three, each listed with a name of full length: load, draw and the first
// poll, which shows every value.
void FullDrawOfLocomotivePage(benchmark::State& state, Page& (*page)(Controller&)) {
  Layout layout(3);
  if (!layout.ready) {
    state.SkipWithError("no control of the locomotives: resources missing?");
    return;
  }
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::uint32_t address = kFirstLocomotive + i;
    if (!layout.List(address, "Southern Pacific Daylight 4449X")) {
      state.SkipWithError("no product list");
      return;
    }
    layout.c->Control.LinkSet(address, kFirstLocomotive, i < 2 ? address + 1 : 0);
  }
  layout.world.RunMs(500);
  Page& shown = page(*layout.c);
  for (auto _ : state) {
    shown.PageLoad();
    shown.PageDraw();
    shown.PagePoll();
  }
}
void BM_FullDrawOfLocomotiveInformationPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(state,
                           [](Controller& c) -> Page& { return c.AllPages.LocomotiveInformation; });
}
BENCHMARK(BM_FullDrawOfLocomotiveInformationPage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfLinkedLocomotivesPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(state,
                           [](Controller& c) -> Page& { return c.AllPages.LinkedLocomotives; });
}
BENCHMARK(BM_FullDrawOfLinkedLocomotivesPage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfLocomotiveSetupPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(state,
                           [](Controller& c) -> Page& { return c.AllPages.LocomotiveSetup; });
}
BENCHMARK(BM_FullDrawOfLocomotiveSetupPage)->Unit(benchmark::kMicrosecond);
// The button setup page on its first button, a light effect with its
// outputs, brightness and effect name; the button picture page's first
// screen of twenty pictures; the real button page.
void BM_FullDrawOfButtonSetupPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(state, [](Controller& c) -> Page& {
    c.Control.ButtonDefinitions = DefaultButtonDefinitions();
    return c.AllPages.LocomotiveButtonSetup;
  });
}
BENCHMARK(BM_FullDrawOfButtonSetupPage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfSelectButtonPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(state, [](Controller& c) -> Page& { return c.AllPages.SelectButton; });
}
BENCHMARK(BM_FullDrawOfSelectButtonPage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfRealButtonSetupPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(state,
                           [](Controller& c) -> Page& { return c.AllPages.RealButtonSetup; });
}
BENCHMARK(BM_FullDrawOfRealButtonSetupPage)->Unit(benchmark::kMicrosecond);

// The sound, DCC and QVM pages of a QVM model showing all they can: the
// three-way chuff setting, the largest address word, the inputs on button 9
// (page 2 of the grid). Load, draw and the first poll.
void FullDrawOfTuningPage(benchmark::State& state, Page& (*page)(Controller&)) {
  Layout layout(1);
  if (!layout.ready || !layout.List(kFirstLocomotive, "Westside Lumber Shay 15", "VD-4S-G")) {
    state.SkipWithError("no control of the locomotive: resources missing?");
    return;
  }
  layout.world.RunMs(500);
  LocomotiveConfiguration& configuration = layout.c->Control.LocomotiveConfiguration;
  configuration.Options = 0x64;
  configuration.ChuffRate = 101;
  configuration.DccWord = 16383;
  configuration.QvmOptions = 0x06;
  configuration.QvmInputs = {9, 20, 15, 20};
  Page& shown = page(*layout.c);
  for (auto _ : state) {
    shown.PageLoad();
    shown.PageDraw();
    shown.PagePoll();
  }
}
void BM_FullDrawOfAdvancedSoundPage(benchmark::State& state) {
  FullDrawOfTuningPage(state,
                       [](Controller& c) -> Page& { return c.AllPages.LocoSetupAdvancedSound; });
}
BENCHMARK(BM_FullDrawOfAdvancedSoundPage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfDccPage(benchmark::State& state) {
  FullDrawOfTuningPage(state, [](Controller& c) -> Page& { return c.AllPages.LocoSetupDcc; });
}
BENCHMARK(BM_FullDrawOfDccPage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfQvmPage(benchmark::State& state) {
  FullDrawOfTuningPage(state, [](Controller& c) -> Page& { return c.AllPages.LocoSetupQvm; });
}
BENCHMARK(BM_FullDrawOfQvmPage)->Unit(benchmark::kMicrosecond);
// The tuning pages; the speed table's first poll draws the whole curve.
void BM_FullDrawOfSpeedPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(
      state, [](Controller& c) -> Page& { return c.AllPages.LocomotiveSetupAdvanced1; });
}
BENCHMARK(BM_FullDrawOfSpeedPage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfSpeedTablePage(benchmark::State& state) {
  FullDrawOfLocomotivePage(state, [](Controller& c) -> Page& { return c.AllPages.SpeedTable; });
}
BENCHMARK(BM_FullDrawOfSpeedTablePage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfMotorPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(
      state, [](Controller& c) -> Page& { return c.AllPages.LocomotiveSetupAdvanced2; });
}
BENCHMARK(BM_FullDrawOfMotorPage)->Unit(benchmark::kMicrosecond);
void BM_FullDrawOfAutoMotorCurrentPage(benchmark::State& state) {
  FullDrawOfLocomotivePage(state,
                           [](Controller& c) -> Page& { return c.AllPages.AutoMotorCurrent; });
}
BENCHMARK(BM_FullDrawOfAutoMotorCurrentPage)->Unit(benchmark::kMicrosecond);

// One pass of the world with ten locomotives under control and nothing
// happening but their PINGs: the controller's pass, the air and the ten
// modules answering.
void BM_IdleWorldPassTenControlledLocomotives(benchmark::State& state) {
  Layout layout(10);
  if (!layout.ready) {
    state.SkipWithError("no control of the locomotives: resources missing?");
    return;
  }
  for (auto _ : state) layout.world.Step();
}
BENCHMARK(BM_IdleWorldPassTenControlledLocomotives);

// The product-control step of that pass alone: the take-control sequence at
// rest and the idle-release check every 100 ms over ten controlled slots.
void BM_ProductControlStepTenControlledLocomotives(benchmark::State& state) {
  Layout layout(10);
  if (!layout.ready) {
    state.SkipWithError("no control of the locomotives: resources missing?");
    return;
  }
  ProductControl& control = layout.c->Control;
  SoftTimers& timers = layout.c->Timers;
  ControllerClock clock;
  for (auto _ : state) {
    timers.Advance(clock.TimeBase());
    control.ProductControlStep();
  }
}
BENCHMARK(BM_ProductControlStepTenControlledLocomotives);

// An hour of controller time driving one locomotive up and down, as the
// world runs it; "speedup" is controller time over the wall-clock time taken.
void BM_DriveOneHour(benchmark::State& state) {
  Layout layout(1);
  if (!layout.ready) {
    state.SkipWithError("no control of the locomotive: resources missing?");
    return;
  }
  for (auto _ : state) {
    const std::uint64_t end = layout.world.Now() + 3'600'000;
    std::uint16_t knob = 0;
    while (layout.world.Now() < end) {
      knob = static_cast<std::uint16_t>((knob + 10) % 1000);
      layout.c->KnobValue = knob;
      layout.world.RunMs(100);
    }
  }
  state.counters["speedup"] =
      benchmark::Counter(3600.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DriveOneHour)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zk
