// The soak driver for a day of controller time on the demo layout over a
// lossy air: how many steps ran, how many pages were visited, the peak
// memory of the process (VmHWM) and how long the day took on this machine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/program_folder.h"
#include "shell/layout_option.h"
#include "soak_driver.h"

namespace zk {
namespace {

void BM_SoakDayOnTheDemoLayout(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("zk-bench-soak-" + std::to_string(std::random_device{}()));
  SoakOptions options;
  options.controllerMs = 24ull * 60 * 60 * 1000;
  options.dataFolder = folder;
  options.programFolder = ProgramFolder();
  options.layoutFile = FindLayoutFile("demo", options.programFolder);
  SoakReport report;
  for (auto _ : state) report = RunSoak(options);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!report.failure.empty()) {
    state.SkipWithError(report.failure.c_str());
    return;
  }
  state.counters["steps"] = static_cast<double>(report.steps);
  state.counters["controller_h"] = static_cast<double>(report.controllerMs) / 3'600'000.0;
  state.counters["pages_visited"] = report.PagesVisited();
  state.counters["peak_memory_MiB"] = static_cast<double>(report.peakMemoryKiB) / 1024.0;
}
BENCHMARK(BM_SoakDayOnTheDemoLayout)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zk
