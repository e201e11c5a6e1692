/*
 * Drives a simulator on a virtual layout with random input until the controller clock reaches the
 * wanted time or a check fails. Each step takes one random action and runs 1 to 50 ticks. It then
 * checks that the clock moved and that the current page is in the page table. It also checks that
 * a second storage image, built from the controller's stored flash, mounts with the same file
 * count, and that each product list record reads. The report gathers the step count, controller
 * time, page visits, the first failure and peak memory.
 */
#include "soak_driver.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "shell/headless.h"
#include "shell/input_mapping.h"
#include "shell/simulator.h"
#include "storage/file_system.h"
#include "storage/storage_image.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_layout.h"

namespace zk {

namespace {

// The same offset the window mapping subtracts to turn window positions into screen positions.
constexpr int kScreenLeft = 43, kScreenTop = 120;  // the screen in the window picture
// The most button records read for one tap.
constexpr int kButtonRecords = 64;

// The controller's flash as the storage file of a second image, which a
// check loads and mounts: the image is what a save would write.
class FlashOf final : public StorageFile {
 public:
  explicit FlashOf(const StorageImage& image) : image_(image) {}
  // Copies as many of the stored bytes as fit; a shorter buffer gets only the first part.
  std::size_t Read(std::span<std::uint8_t> out) override {
    const std::span<const std::uint8_t> bytes = image_.Stored();
    const std::size_t n = std::min(out.size(), bytes.size());
    std::copy_n(bytes.begin(), n, out.begin());
    return n;
  }
  // Writes nothing and reports success, so a check never changes any file.
  bool Save(std::span<const std::uint8_t>) override { return true; }

 private:
  // Held by reference, so each Read sees the controller image's bytes at that moment, and the
  // controller must outlive this object.
  const StorageImage& image_;
};

// VmHWM is the peak resident size in kB on Linux; stoull skips the spaces and stops at " kB".
// Without the file or the line the result is 0.
std::uint64_t PeakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

class Soak {
 public:
  Soak(const SoakOptions& options, Simulator& simulator, SoakReport& report)
      : options_(options),
        simulator_(simulator),
        c_(simulator.controller()),
        report_(report),
        random_(options.seed) {}

  // Returns false after writing the reason into the report, which ends the run in RunSoak.
  bool Step() {
    Act();
    const std::uint64_t before = c_.Clock.Milliseconds();
    for (int ticks = Between(1, 50); ticks > 0; --ticks) simulator_.Tick();
    report_.controllerMs = c_.Clock.Milliseconds();
    ++report_.steps;
    // At least one tick always runs, so the clock must have moved forward.
    if (report_.controllerMs <= before) return Fail("the controller clock stands still");
    const std::uint32_t page = c_.Pages.CurrentPage;
    if (c_.Pages.Find(page) == nullptr)
      return Fail("page " + std::to_string(page) + " is not in the table");
    ++report_.pageVisits[page];
    // The product list is checked only when the flash check passed.
    return FlashMounts() && ProductListReads();
  }

 private:
  // Both ends are included.
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Mostly a button of the page on the screen; sometimes anywhere on the
  // screen, the knob or the home button.
  void Act() {
    // 0 to 64 taps a button (65%), 65 to 79 taps anywhere on the screen (15%), 80 to 94 turns the
    // wheel (15%), and the rest presses home (5%).
    const int roll = Between(0, 99);
    if (roll < 65) return TapButton();
    if (roll < 80) return Tap(Between(1, 319), Between(1, 239));
    if (roll < 95) return simulator_.MouseWheel(Between(-10, 10));
    // 20 pixels in from the home area's corner lands inside it.
    simulator_.MousePress(kHomeButtonArea.left + 20, kHomeButtonArea.top + 20);
    simulator_.MouseRelease();
  }
  void Tap(int x, int y) {
    // x and y are screen coordinates; the callers keep them from 1, since screen column and row 0
    // take no press.
    simulator_.MousePress(kScreenLeft + x, kScreenTop + y);
    simulator_.MouseRelease();
  }
  void TapButton() {
    Widgets& ui = c_.Ui;
    std::array<Widget, kButtonRecords> buttons{};
    int n = 0;
    // Reads records from index 0 until a load does not return 1 or 64 have been read, leaving n as
    // the count.
    for (; n < kButtonRecords && ui.LoadButtonWidget(buttons[n], n) == 1; ++n) {
    }
    // Records without a size take no touch: try another place.
    const Widget& w = buttons[Between(0, std::max(n - 1, 0))];
    // With no records, index 0 of the zeroed array is picked, and the n == 0 test sends the tap
    // elsewhere.
    if (n == 0 || w.width < 3 || w.height < 3) return Tap(Between(1, 319), Between(1, 239));
    // Taps the button's centre, clamped into the range that takes a press.
    Tap(std::clamp(w.x + w.width / 2, 1, 319), std::clamp(w.y + w.height / 2, 1, 239));
  }

  bool FlashMounts() {
    copy_.StorageLoaded = false;  // loaded afresh for every check
    // The copy reads the controller's stored bytes through flash_, and a fresh file system then
    // mounts them.
    copy_.LoadStorageImage();
    FileSystem fs(copy_);
    fs.FsMount();
    // While a change is being written the two may differ by that file.
    if (!c_.Fs.FsChangePending() && fs.FsFileCount() != c_.Fs.FsFileCount()) {
      return Fail("the flash mounts with " + std::to_string(fs.FsFileCount()) + " files, not " +
                  std::to_string(c_.Fs.FsFileCount()));
    }
    return true;
  }
  bool ProductListReads() {
    // With a count of zero or less, no record is read.
    const int count = c_.Products.ProductListCount();
    ProductRecord record;
    for (int i = 0; i < count; ++i) {
      if (!c_.Products.ProductListReadRecord(i, record)) {
        return Fail("product list record " + std::to_string(i) + " of " + std::to_string(count) +
                    " does not read");
      }
    }
    return true;
  }
  bool Fail(const std::string& why) {
    std::ostringstream out;
    // Names the step and controller time of the failure, for example "step 12 at 4500 ms: …".
    out << "step " << report_.steps << " at " << report_.controllerMs << " ms: " << why;
    report_.failure = out.str();
    return false;
  }

  const SoakOptions& options_;
  Simulator& simulator_;
  Controller& c_;
  SoakReport& report_;
  std::mt19937 random_;
  // Declared after c_, and before copy_, which is built from it: members are built in this order.
  FlashOf flash_{c_.Storage};
  StorageImage copy_{flash_};
};

}  // namespace

int SoakReport::PagesVisited() const {
  // Counts the pages visited at least once.
  return static_cast<int>(std::ranges::count_if(pageVisits, [](std::uint64_t n) { return n > 0; }));
}

SoakReport RunSoak(const SoakOptions& options) {
  SoakReport report;
  std::string error;
  std::optional<LayoutDescription> layout = ReadLayoutFile(options.layoutFile, error);
  if (!layout) {
    report.failure = error;
    return report;
  }
  // The options' air and seed replace the values from the layout file.
  layout->air = options.air;
  layout->seed = options.seed;
  VirtualLayout world(*layout);
  HeadlessHost host;
  Simulator simulator(host, Paths{options.dataFolder}, options.programFolder, &world.Di1(), &world);
  if (!simulator.Start()) {
    // A failed layout read or start returns with zero steps and no memory figure.
    report.failure = "the simulator did not start";
    return report;
  }
  Soak soak(options, simulator, report);
  // The time is checked before each step, so the last step can pass the target by up to 50 ticks.
  while (report.controllerMs < options.controllerMs && soak.Step()) {
  }
  report.peakMemoryKiB = PeakMemoryKiB();
  return report;
}

}  // namespace zk
