#include "shell/simulator.h"

#include <algorithm>

#include "shell/input_mapping.h"
#include "shell/orderly_stop.h"
#include "shell/window_canvas.h"

namespace zk {

Simulator::Simulator(Host& host, Paths paths, const std::filesystem::path& programFolder)
    : host_(host),
      tickHost_(host),
      paths_(std::move(paths)),
      storageFile_(paths_.StorageFilePath()),
      instanceGuard_(paths_.DataFolder() / "ZK Simulator Lock"),
      diskFiles_(paths_, ProgramResourceFolder(programFolder)),
      controller_(std::make_unique<Controller>(
          ControllerServices{tickHost_, instanceGuard_, storageFile_, diskFiles_})) {}

bool Simulator::Start() {
  return controller_->ControllerInit();
}

std::optional<DirtyRectangle> Simulator::Tick() {
  if (tickDepth_ > 0) return std::nullopt;
  ++tickDepth_;
  tickHost_.Hold(true);
  std::optional<DirtyRectangle> repaint = DueRepaint();
  for (int pass = 0; pass < kPassesPerTick; ++pass) controller_->MainLoopPass();
  TurnHeldKnob(InputsOf(*controller_));
  tickHost_.Hold(false);
  --tickDepth_;
  tickHost_.ShowHeld();
  return repaint;
}

void Simulator::TickHost::ShowMessageBox(const char* caption, const char* text) {
  if (hold_) {
    held_.push_back({caption, text});
  } else {
    host_.ShowMessageBox(caption, text);
  }
}

void Simulator::TickHost::ShowHeld() {
  std::vector<Box> boxes;
  boxes.swap(held_);
  for (const Box& box : boxes) host_.ShowMessageBox(box.caption.c_str(), box.text.c_str());
}

std::optional<DirtyRectangle> Simulator::DueRepaint() {
  repaintElapsedMs_ += kTickMs;
  if (repaintElapsedMs_ < kRepaintMs) return std::nullopt;
  repaintElapsedMs_ = 0;
  FrameBuffer& screen = controller_->Screen();
  if (!screen.ScreenDirty) return std::nullopt;
  screen.ScreenDirty = false;
  // Pixels drawn off the screen still grow the rectangle.
  const DirtyRectangle& r = screen.DirtyRect;
  DirtyRectangle clipped{std::max(r.left, 0), std::max(r.top, 0),
                         std::min(r.right, WindowCanvas::kWidth),
                         std::min(r.bottom, WindowCanvas::kHeight)};
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return std::nullopt;
  return clipped;
}

void Simulator::Stop() {
  OrderlyStop(host_, FreeSpaceMiB(paths_.DataFolder()), diskWarningShown_,
              [this] { return controller_->SaveStorageImage(); });
}

void PressLeftButton(Controller& controller, int x, int y) {
  switch (MapLeftButtonDown(InputsOf(controller), x, y)) {
    case PressedButton::kHome:
      controller.GoHome();
      break;
    case PressedButton::kUpload:
      controller.ImportUploadFolder();
      break;
    case PressedButton::kNone:
      break;
  }
}

}  // namespace zk
