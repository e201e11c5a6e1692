#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "controller/controller.h"
#include "core/bytes.h"
#include "platform/disk_files_linux.h"
#include "platform/program_folder.h"

namespace zk {
namespace {

class QuietHost final : public Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

class FreeGuard final : public InstanceGuard {
 public:
  bool Acquire() override { return true; }
};

// A storage file that never existed and is never written.
class NoStorageFile final : public StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return true; }
};

// A started controller on a fresh data folder with the build's resources,
// shown on the main page.
struct Bench {
  Bench()
      : folder(std::filesystem::temp_directory_path() / "zk-bench-main-loop"),
        disk(Paths{folder}, ProgramResourceFolder(ProgramFolder())) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    controller = std::make_unique<Controller>(ControllerServices{host, guard, storage, disk});
    controller->ControllerInit();
    controller->Pages.RequestedPage = kPageMain;
    for (int i = 0; i < 400; ++i) controller->MainLoopPass();
  }
  ~Bench() { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
  QuietHost host;
  FreeGuard guard;
  NoStorageFile storage;
  LinuxDiskFiles disk;
  std::unique_ptr<Controller> controller;
};

void BM_IdleMainLoopPassOnMainPage(benchmark::State& state) {
  Bench bench;
  if (bench.controller->Pages.CurrentPage != kPageMain) {
    state.SkipWithError("the main page is not shown: resources missing?");
    return;
  }
  for (auto _ : state) bench.controller->MainLoopPass();
}
BENCHMARK(BM_IdleMainLoopPassOnMainPage);

// The setup page has the most records, labels and bars of the general pages.
void BM_FullDrawOfSetupPage(benchmark::State& state) {
  Bench bench;
  Page& page = bench.controller->AllPages.Setup;
  for (auto _ : state) {
    page.PageLoad();
    page.PageDraw();
  }
}
BENCHMARK(BM_FullDrawOfSetupPage)->Unit(benchmark::kMicrosecond);

// The text keyboard draws its 27 key cells and their captions on top.
void BM_FullDrawOfAlphaNumericKeyboard(benchmark::State& state) {
  Bench bench;
  Page& page = bench.controller->AllPages.KeyboardAlpha;
  for (auto _ : state) {
    page.PageLoad();
    page.PageDraw();
  }
}
BENCHMARK(BM_FullDrawOfAlphaNumericKeyboard)->Unit(benchmark::kMicrosecond);

// A product list of eight repeating locomotives with their picture, as the
// selection pages show it at its fullest.
void FillProducts(Controller& c) {
  for (std::uint32_t i = 0; i < 8; ++i) {
    ProductRecord r;
    r.Address = 0x00AB0001 + i;
    r.Kind = PRODUCT_LOCOMOTIVE;
    CopyText(r.Name, "Atchison Topeka Santa Fe 3751");
    CopyText(r.PictureName, "KE Loco");
    r.Capabilities = CAPABILITY_REPEATER;
    while (c.Products.ProductListAppendStep(r) == ProductListStepResult::Running) {
      c.Fs.FsService();
    }
    c.Fs.FsServiceUntilIdle();
  }
  c.Products.RepeaterList = {0x00AB0001, 0x00AB0002, 0x00AB0003, 0x00AB0004};
}

// Each selection page's load and full draw with every tile, place or row filled.
void BM_FullDrawOfSelectionPage(benchmark::State& state) {
  Bench bench;
  Controller& c = *bench.controller;
  FillProducts(c);
  c.Selection.ChooseProduct(kSelectLocomotive, kPageMain);
  PageSelectText& text = c.AllPages.SelectText;
  text.SetTitle("Select a Light Effect");
  for (int i = 0; i < PageSelectText::kRows; ++i)
    text.SelectTextAddRow(i, "Mars Light Long Name XX");
  const std::array<Page*, 5> pages{&c.AllPages.SelectProduct, &c.AllPages.SelectRepeaters,
                                   &c.AllPages.KnobSelectList, &c.AllPages.SelectText,
                                   &c.AllPages.RemoveProductSelect};
  Page& page = *pages[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    page.PageLoad();
    page.PageDraw();
  }
}
// 0 product selection, 1 repeaters, 2 knob list, 3 text rows, 4 removal.
BENCHMARK(BM_FullDrawOfSelectionPage)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zk
