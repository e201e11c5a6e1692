/*
 * Builds the controller on this machine's services and drives it in 10 ms ticks. Mouse events from
 * the window wait in a queue. Each tick delivers queued events up to the first one that makes a
 * touch, reports the dirty screen area on every fifth tick, and runs the passes. Only then does it
 * show the boxes the passes raised, which TickHost held back.
 */
#include "shell/simulator.h"

#include <algorithm>

#include "core/bytes.h"
#include "platform/owner_file.h"
#include "shell/input_mapping.h"
#include "shell/orderly_stop.h"
#include "shell/window_canvas.h"

namespace zk {

// Members are initialised in declaration order, so paths_ is filled before storageFile_ and
// instanceGuard_ read it; they use the member because the parameter was moved from.
Simulator::Simulator(Host& host, Paths paths, const std::filesystem::path& programFolder,
                     HidTransport* radio, VirtualLayout* layout, RadioPacketLog* radioLog,
                     CompanionPorts companion)
    : host_(host),
      tickHost_(host),
      paths_(std::move(paths)),
      storageFile_(paths_.StorageFilePath()),
      instanceGuard_(paths_.DataFolder() / "ZK Simulator Lock"),
      diskFiles_(paths_, ProgramResourceFolder(programFolder)),
      controller_(std::make_unique<Controller>(ControllerServices{.host = tickHost_,
                                                                  .instanceGuard = instanceGuard_,
                                                                  .storageFile = storageFile_,
                                                                  .diskFiles = diskFiles_,
                                                                  .hidTransport = radio,
                                                                  .radioLog = radioLog,
                                                                  .localNetwork = &network_,
                                                                  .companionPorts = companion})),
      layout_(layout) {}

void Simulator::UseSettings(const HostSettings& settings) {
  TransferEngine& transfers = controller_->Transfers;
  transfers.PasswordResetConfirmation = settings.passwordResetConfirmation;
  // Both are cleared first, so nothing of an earlier value remains past the copied text.
  transfers.UpdateUserName = {};
  transfers.UpdatePassword = {};
  CopyText(transfers.UpdateUserName, settings.updateUser.c_str());
  CopyText(transfers.UpdatePassword, settings.updatePassword.c_str());
}

bool Simulator::Start() {
  started_ = controller_->ControllerInit();
  // The storage holds the controller's and the products' passwords.
  if (started_ != StartResult::kAnotherInstance) KeepOwnerOnly(paths_.DataFolder());
  return started_ == StartResult::kStarted;
}

std::optional<DirtyRectangle> Simulator::Tick() {
  if (tickDepth_ > 0) return std::nullopt;
  ++tickDepth_;
  // Boxes wait from here; ShowHeld comes after tickDepth_ is lowered, so they open outside the
  // tick.
  tickHost_.Hold(true);
  DeliverMouse();
  // Read before the passes: the area drawn up to now is reported and cleared, and what these
  // passes draw waits for the next 50 ms mark.
  std::optional<DirtyRectangle> repaint = DueRepaint();
  for (int pass = 0; pass < kPassesPerTick; ++pass) {
    if (layout_ != nullptr) layout_->Step();
    controller_->MainLoopPass();
  }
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
  // held_ is emptied before any box opens, so a ShowHeld reached while a box is open cannot show
  // these boxes twice.
  std::vector<Box> boxes;
  boxes.swap(held_);
  for (const Box& box : boxes) host_.ShowMessageBox(box.caption.c_str(), box.text.c_str());
}

std::optional<DirtyRectangle> Simulator::DueRepaint() {
  // Ticks 1 to 4 reach 10 to 40 ms and report nothing; tick 5 reaches 50, resets the count and
  // looks at the screen.
  repaintElapsedMs_ += kTickMs;
  if (repaintElapsedMs_ < kRepaintMs) return std::nullopt;
  repaintElapsedMs_ = 0;
  FrameBuffer& screen = controller_->Screen();
  if (!screen.ScreenDirty) return std::nullopt;
  screen.ScreenDirty = false;
  // Pixels drawn off the screen still grow the rectangle.
  const DirtyRectangle& r = screen.DirtyRect;
  // For example, {-3, 5, 410, 20} becomes {0, 5, 400, 20}; an area wholly outside the window ends
  // up empty and is dropped.
  DirtyRectangle clipped{std::max(r.left, 0), std::max(r.top, 0),
                         std::min(r.right, WindowCanvas::kWidth),
                         std::min(r.bottom, WindowCanvas::kHeight)};
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return std::nullopt;
  return clipped;
}

void Simulator::Stop() {
  // The flag is a member, so a second Stop does not repeat the low-disk warning.
  OrderlyStop(host_, FreeSpaceMiB(paths_.DataFolder()), diskWarningShown_,
              [this] { return controller_->SaveStorageImage(); });
}

void Simulator::MouseWheel(int delta) {
  MapWheel(InputsOf(*controller_), delta);
}

void Simulator::QueueMouse(MouseEvent::Kind kind, int x, int y) {
  // Press, move, move, release is queued as press, move, release with the last move's point; a
  // move after a press never replaces the press.
  if (kind == MouseEvent::kMove && !mouse_.empty() && mouse_.back().kind == MouseEvent::kMove) {
    mouse_.back() = {kind, x, y};
  } else {
    mouse_.push_back({kind, x, y});
  }
}

void Simulator::DeliverMouse() {
  Controller& controller = *controller_;
  const InputTarget inputs = InputsOf(controller);
  // Up to and including the first event that makes a touch: a press off the
  // screen makes none and lets the next one through in the same tick.
  while (!mouse_.empty() && controller.Touch.TouchPending == 0) {
    const MouseEvent event = mouse_.front();
    mouse_.pop_front();
    switch (event.kind) {
      case MouseEvent::kPress:
        switch (MapLeftButtonDown(inputs, event.x, event.y)) {
          case PressedButton::kHome:
            controller.GoHome();
            break;
          case PressedButton::kUpload:
            controller.ImportUploadFolder();
            break;
          case PressedButton::kNone:
            break;
        }
        break;
      case MouseEvent::kMove:
        MapMouseMove(inputs, event.x, event.y);
        break;
      case MouseEvent::kRelease:
        MapLeftButtonUp(inputs);
        break;
    }
  }
}

}  // namespace zk
