#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "core/frame_buffer.h"
#include "core/host.h"
#include "platform/file_storage.h"
#include "platform/local_network.h"
#include "platform/paths.h"
#include "platform/system_services.h"
#include "shell/host_settings.h"
#include "virtual/virtual_layout.h"

namespace zk {

// One run of the simulator: the controller with this machine's services. The
// window and the headless driver both build it here, so a service the
// controller gains is wired in this one place.
class Simulator {
 public:
  static constexpr int kTickMs = 10;
  static constexpr int kPassesPerTick = 4;
  static constexpr int kRepaintMs = 50;

  // `programFolder` is where the program's own resources are looked for;
  // `radio` is the DI-1's HID device (null: no radio interface). With a
  // virtual layout, `radio` is the layout's DI-1 and the layout runs a step
  // before every main-loop pass. `radioLog` hears every packet to and from
  // the DI-1 (null: none is logged). `companion` names the ports of the
  // companion link.
  Simulator(Host& host, Paths paths, const std::filesystem::path& programFolder,
            HidTransport* radio, VirtualLayout* layout = nullptr,
            RadioPacketLog* radioLog = nullptr, CompanionPorts companion = {});
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The host's settings, before Start.
  void UseSettings(const HostSettings& settings);

  // ControllerInit. False when the controller did not start (another copy
  // runs on this data folder, or no resource files were found where they were
  // needed): it has said why, StartOutcome tells which; stop without saving.
  bool Start();
  StartResult StartOutcome() const { return started_; }

  // The mouse in window client coordinates, mapped as the window maps it.
  // Touches are handed on at the next tick, one per tick in the order they
  // came, so that a quick click's release cannot overwrite its press before
  // a main-loop pass has seen it; moves in a row collapse into the last.
  void MousePress(int x, int y) { QueueMouse(MouseEvent::kPress, x, y); }
  void MouseMove(int x, int y) { QueueMouse(MouseEvent::kMove, x, y); }
  void MouseRelease() { QueueMouse(MouseEvent::kRelease, 0, 0); }
  // A wheel message turns the knob at once.
  void MouseWheel(int delta);

  // One 10 ms tick: the next queued touch; every 50 ms, the part of the
  // window the screen changed (clipped to the window) is returned for
  // repainting; then four main-loop passes and the held knob. A tick that
  // arrives while one runs is dropped, so the controller is never entered
  // twice. Message boxes the passes raise are shown once they have returned.
  std::optional<DirtyRectangle> Tick();

  // The orderly stop: disk space checks and the save of the storage image.
  void Stop();

  // On a layout shared through zk-layout, whose time is the wall clock, a
  // headless run's waits take as long as they say, as the window's ticks do;
  // so do they while the controller talks to the companion program, which
  // answers in the wall clock's time too.
  void KeepToWallClock(bool keep) { wallClock_ = keep; }
  bool KeepsToWallClock() const {
    return wallClock_ || controller_->Transfers.CompanionLinkInUse();
  }

  Controller& controller() { return *controller_; }
  // The virtual layout the controller runs on; null with a real DI-1.
  VirtualLayout* Layout() { return layout_; }
  // How many ticks are running right now; never more than one.
  int TickDepth() const { return tickDepth_; }

 private:
  // The controller's host: boxes raised inside a tick wait for its end, so
  // a modal box never stands inside a main-loop pass.
  class TickHost final : public Host {
   public:
    explicit TickHost(Host& host) : host_(host) {}
    void ShowMessageBox(const char* caption, const char* text) override;
    void RequestWindowRepaint() override { host_.RequestWindowRepaint(); }
    void Hold(bool hold) { hold_ = hold; }
    void ShowHeld();

   private:
    struct Box {
      std::string caption;
      std::string text;
    };
    Host& host_;
    bool hold_ = false;
    std::vector<Box> held_;
  };

  struct MouseEvent {
    enum Kind : std::uint8_t { kPress, kMove, kRelease } kind;
    int x;
    int y;
  };
  void QueueMouse(MouseEvent::Kind kind, int x, int y);
  void DeliverMouse();
  std::optional<DirtyRectangle> DueRepaint();

  Host& host_;
  TickHost tickHost_;
  Paths paths_;
  DiskStorageFile storageFile_;
  SystemInstanceGuard instanceGuard_;
  SystemDiskFiles diskFiles_;
  SystemLocalNetwork network_;
  std::unique_ptr<Controller> controller_;
  VirtualLayout* layout_;
  std::deque<MouseEvent> mouse_;
  int tickDepth_ = 0;
  int repaintElapsedMs_ = 0;
  bool diskWarningShown_ = false;
  bool wallClock_ = false;
  StartResult started_ = StartResult::kAnotherInstance;
};

}  // namespace zk
