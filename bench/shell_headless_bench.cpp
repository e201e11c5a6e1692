#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "platform/hid_transport_hidapi.h"
#include "platform/program_folder.h"
#include "shell/headless.h"
#include "shell/simulator.h"

namespace zk {
namespace {

constexpr double kTicksPerHour = 3600.0 * 1000 / Simulator::kTickMs;

// An idle controller on the main page as `zk-simulator --headless` runs it,
// with the real DI-1 transport looking for a device that is not plugged in:
// one iteration is one 10 ms tick. "controller_hour_s" is how long an hour of
// controller time takes.
void BM_HeadlessIdleTick(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("zk-bench-" + std::to_string(std::random_device{}()));
  {
    HeadlessHost host;
    HidapiTransport radio;
    Simulator simulator(host, Paths{folder}, ProgramFolder(), &radio);
    if (!simulator.Start()) {
      state.SkipWithError("the controller did not start");
      return;
    }
    // Past the start page, then let the main page settle.
    simulator.MousePress(200, 240);
    simulator.MouseRelease();
    for (int tick = 0; tick < 300; ++tick) simulator.Tick();

    for (auto _ : state) simulator.Tick();
    state.counters["controller_hour_s"] =
        benchmark::Counter(1.0 / kTicksPerHour, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_HeadlessIdleTick);

}  // namespace
}  // namespace zk
