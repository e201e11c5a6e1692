#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "controller/controller.h"
#include "platform/system_services.h"
#include "support/fakes.h"

namespace zk::test {

// A whole controller on a fresh data folder, importing the build's resources
// at its first start, driven pass by pass like the shell drives it.
class ControllerFixture : public ::testing::Test {
 protected:
  ControllerFixture() : disk_(Paths{data_.path()}, ResourceFolder()) {}

  static std::filesystem::path ResourceFolder() {
    const char* bin = std::getenv("ZK_BUILD_BIN");
    return bin != nullptr ? std::filesystem::path(bin) / "resources" : std::filesystem::path();
  }

  Controller& Make() {
    owned_ = std::make_unique<Controller>(ControllerServices{host_, guard_, storage_, disk_});
    c_ = owned_.get();
    return *c_;
  }
  // Starts and runs until the start page is on the screen.
  void Start() {
    Make();
    ASSERT_EQ(c_->ControllerInit(), StartResult::kStarted);
    RunMs(100);
  }
  // The orderly stop and a new start on the same storage file.
  void Restart() {
    ASSERT_TRUE(c_->SaveStorageImage());
    owned_.reset();
    Start();
  }

  void RunPasses(int passes) {
    for (int i = 0; i < passes; ++i) c_->MainLoopPass();
  }
  // Four passes per 10 ms, as the window runs them.
  void RunMs(int ms) { RunPasses(ms * 4 / 10); }

  void Press(int x, int y) {
    TouchInput& t = c_->Touch;
    t.TouchState = 0;
    t.TouchX = x;
    t.TouchY = y;
    t.TouchDownX = static_cast<std::int16_t>(x);
    t.TouchDownY = static_cast<std::int16_t>(y);
    t.TouchPending = 1;
    RunPasses(1);
  }
  void Release() {
    TouchInput& t = c_->Touch;
    t.TouchState = 1;
    t.TouchX = t.TouchDownX;
    t.TouchY = t.TouchDownY;
    t.TouchPending = 1;
    RunPasses(1);
  }
  // Press and release, then give the next page time to be drawn and polled.
  void Tap(int x, int y) {
    Press(x, y);
    Release();
    RunMs(210);
  }

  // A record of a layout file, read without disturbing the page on screen.
  Widget Record(const char* layout, int record, bool field = false, bool second = false) {
    Widgets& ui = c_->Ui;
    const auto saved = ui.LayoutName;
    ui.SetLayoutName(layout);
    Widget w;
    const int found = second  ? ui.LoadFieldWidget2(w, record)
                      : field ? ui.LoadFieldWidget(w, record)
                              : ui.LoadButtonWidget(w, record);
    ui.LayoutName = saved;
    EXPECT_EQ(found, 1) << layout << " record " << record;
    return w;
  }
  void TapButton(const char* layout, int record) {
    const Widget w = Record(layout, record);
    Tap(w.x + w.width / 2, w.y + w.height / 2);
  }

  std::uint32_t Pixel(int x, int y) const { return c_->Frame.Cell(x, y); }
  static std::uint32_t Colour(std::uint16_t colour) { return FrameBuffer::ExpandColour(colour); }
  // True when anything but white is drawn inside the widget's rectangle.
  bool Drawn(const Widget& w) const {
    for (int y = w.y; y < w.y + w.height && y < FrameBuffer::kHeight; ++y) {
      for (int x = w.x; x < w.x + w.width && x < FrameBuffer::kWidth; ++x) {
        if (Pixel(x, y) != Colour(0xFFFF)) return true;
      }
    }
    return false;
  }
  std::uint32_t Page() const { return c_->Pages.CurrentPage; }

  // True when the label's rectangle shows exactly `text` drawn as a label:
  // every pixel the label draws is on the screen, and where a transparent
  // label leaves the background, no stray pixel has the text's colour.
  bool LabelShows(const Widget& field, const char* text) {
    constexpr std::uint16_t kUnpainted = 0x0861;
    auto scratch = std::make_unique<FrameBuffer>();
    Drawing drawing(*scratch, c_->Fs);
    drawing.SetCurrentColour(kUnpainted);
    drawing.FillRect(0, 0, FrameBuffer::kWidth, FrameBuffer::kHeight);
    Widgets widgets(drawing);
    widgets.DrawLabel(field, text);
    for (int y = field.y; y < field.y + field.height && y < FrameBuffer::kHeight; ++y) {
      for (int x = field.x; x < field.x + field.width && x < FrameBuffer::kWidth; ++x) {
        const std::uint32_t want = scratch->Cell(x, y);
        if (want == Colour(kUnpainted) ? Pixel(x, y) == Colour(field.foreground)
                                       : Pixel(x, y) != want) {
          return false;
        }
      }
    }
    return true;
  }

  // Creates or replaces a file in the controller's file system.
  void WriteStorageFile(const char* name, const char* type, const char* version,
                        std::span<const std::uint8_t> data) {
    FileSystem& fs = c_->Fs;
    fs.FsServiceUntilIdle();
    if (const int old = fs.FsFindFile(name); old >= 0) {
      ASSERT_EQ(fs.FsDeleteFile(old), kFsOk);
      fs.FsServiceUntilIdle();
    }
    ASSERT_EQ(StoreFile(fs, WithHeader(name, type, version, data)), kFsOk);
  }

  // Key cell i of the text keyboard.
  void TapKey(int i) { Tap(32 * (i % 10) + 16, 60 + 41 * (i / 10) + 20); }

  TempFolder data_;
  MemoryStorageFile storage_;
  FakeHost host_;
  FakeInstanceGuard guard_;
  SystemDiskFiles disk_;
  // The controller under test: the fixture's own, or one a test runs elsewhere.
  Controller* c_ = nullptr;
  std::unique_ptr<Controller> owned_;
};

// What another controller on the same air needs of its own: a data folder
// and storage.
struct OwnServices {
  explicit OwnServices(const std::filesystem::path& resources)
      : disk(Paths{data.path()}, resources) {}
  ControllerServices Services() { return {host, guard, storage, disk}; }

  TempFolder data;
  MemoryStorageFile storage;
  FakeHost host;
  FakeInstanceGuard guard;
  SystemDiskFiles disk;
};

}  // namespace zk::test
