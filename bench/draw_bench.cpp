// Drawing, widgets and the first-start import.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "../tests/ui/layout_builder.h"
#include "core/host.h"
#include "platform/disk_files_linux.h"
#include "storage/resource_import.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

std::uint16_t Gradient(int x, int y) {
  return static_cast<std::uint16_t>((x * 7) ^ (y << 5));
}

// A 320 x 240 picture: DrawImage puts it at x 40, so it runs on across rows
// and covers the whole screen.
void BM_FullScreenPicture(benchmark::State& state) {
  UiRig rig;
  const int file = rig.Store(PictureFile("Screen", 320, 240, Pixels(320, 240, Gradient)));
  for (auto _ : state) {
    rig.drawing.DrawImage(file, 0);
    benchmark::DoNotOptimize(rig.screen->Cell(1, 1));
  }
}
BENCHMARK(BM_FullScreenPicture)->Unit(benchmark::kMicrosecond);

// The same as a layout image drawn by DrawWidget at (0, 0).
void BM_FullScreenWidget(benchmark::State& state) {
  UiRig rig;
  LayoutBuilder layout;
  layout.images = {{320, 240, 0x1234}};
  rig.Store(layout.File("KE PageBench"));
  rig.widgets.SetLayoutName("KE PageBench");
  Widget widget;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rig.widgets.DrawWidget(widget));
  }
}
BENCHMARK(BM_FullScreenWidget)->Unit(benchmark::kMicrosecond);

// Twelve opaque 320 x 20 labels of 30 characters: the whole screen of text.
void BM_PageOfLabels(benchmark::State& state) {
  UiRig rig;
  Widget label;
  label.width = 320;
  label.height = 20;
  label.font = kFontMedium;
  label.foreground = 0x0000;
  label.background = 0xFFFF;
  const char* text = "Program - PR2392 2.54 Hardware";
  for (auto _ : state) {
    for (int row = 0; row < 12; ++row) {
      label.y = static_cast<std::int16_t>(row * 20);
      rig.widgets.DrawLabel(label, text);
    }
    benchmark::DoNotOptimize(rig.screen->Cell(1, 1));
  }
}
BENCHMARK(BM_PageOfLabels)->Unit(benchmark::kMicrosecond);

class SilentHost final : public Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

bool HoldsResources(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".rsc") return true;
  }
  return false;
}

void WriteFile(const fs::path& path, const Bytes& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
}

// The build's data folder beside this program when zk-rsc has made it, else
// a set of the same shape: page layouts, the shared files and four pictures.
fs::path ResourceFolder(const fs::path& scratch) {
  std::error_code ec;
  const fs::path built = fs::read_symlink("/proc/self/exe", ec).parent_path() / "resources";
  if (!ec && HoldsResources(built)) return built;
  const fs::path own = scratch / "resources";
  fs::create_directories(own);
  for (int page = 0; page < 16; ++page) {
    const std::string name = "KE Page" + std::to_string(page);
    LayoutBuilder layout;
    for (int i = 0; i < 12; ++i) layout.images.push_back({60, 40, static_cast<std::uint16_t>(i)});
    for (int i = 0; i < 15; ++i) layout.buttons.push_back({i * 20, i * 10, 60, 40, 0, i % 12});
    layout.fields.push_back({0, 0, 320, 20, 0, 2, 0, 0xFFFF});
    WriteFile(own / (name + ".rsc"), layout.File(name.c_str()));
  }
  for (const char* picture : {"DA-1", "KE Loco", "NotRecognized", "RPT"}) {
    WriteFile(own / (std::string(picture) + ".img"),
              PictureFile(picture, 240, 90, Pixels(240, 90, Gradient)));
  }
  return own;
}

// The first start: every resource file into a freshly formatted storage.
void BM_ImportDataFolder(benchmark::State& state) {
  const fs::path scratch =
      fs::temp_directory_path() / ("zk-bench-import-" + std::to_string(::getpid()));
  const Paths paths{scratch / "root"};
  LinuxDiskFiles disk(paths, ResourceFolder(scratch));
  SilentHost host;
  UiRig rig;
  ResourceImport import(rig.fs, disk, host);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(paths.DataFolder() / "RscLoaded");
    rig.fs.FsFormat();
    rig.fs.FsServiceUntilIdle();
    state.ResumeTiming();
    import.ImportResources();
    state.PauseTiming();
    bytes = 0;
    for (int i = 0; i < rig.fs.FsFileCount(); ++i) bytes += rig.fs.FsFileLength(i);
    state.ResumeTiming();
  }
  state.counters["files"] = rig.fs.FsFileCount();
  state.counters["bytes"] = static_cast<double>(bytes);
  std::error_code ec;
  fs::remove_all(scratch, ec);
}
BENCHMARK(BM_ImportDataFolder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zk::test
