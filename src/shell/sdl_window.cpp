#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "shell/input_mapping.h"
#include "shell/screenshot.h"
#include "shell/simulator.h"
#include "shell/window.h"
#include "shell/window_canvas.h"

// The system's D-Bus library, which SDL loads, keeps a buffer until the
// process ends; the sanitizer build's leak check is meant for our own code.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace zk {

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration kTick = std::chrono::milliseconds(Simulator::kTickMs);
constexpr Clock::duration kIdleWake = std::chrono::milliseconds(50);
constexpr Clock::duration kStayAwake = std::chrono::seconds(1);
constexpr int kMostTicksPerWake = 10;

// Message boxes over the window. The simulator shows those of a tick after
// its passes; the window stands still while one is open.
class WindowHost final : public Host {
 public:
  void ShowMessageBox(const char* caption, const char* text) override {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, window) != 0) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
    }
  }
  void RequestWindowRepaint() override { fullRepaint = true; }

  SDL_Window* window = nullptr;
  bool fullRepaint = false;
};

class Window {
 public:
  Window(WindowHost& host, Simulator& simulator, const std::filesystem::path& programFolder,
         std::filesystem::path pictureFolder, int zoom)
      : host_(host),
        simulator_(simulator),
        pictureFolders_(PictureFolders(programFolder)),
        canvas_(LoadWindowPictures(pictureFolders_)),
        pictureFolder_(std::move(pictureFolder)),
        zoom_(zoom) {}
  ~Window() {
    if (canvasSurface_ != nullptr) SDL_FreeSurface(canvasSurface_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Create() {
    window_ = SDL_CreateWindow("ZK Simulator", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               WindowCanvas::kWidth * zoom_, WindowCanvas::kHeight * zoom_, 0);
    if (window_ == nullptr) return false;
    SetIcon();
    canvasSurface_ = SDL_CreateRGBSurfaceWithFormatFrom(
        canvas_.Pixels().data(), WindowCanvas::kWidth, WindowCanvas::kHeight, 32,
        WindowCanvas::kWidth * 4, SDL_PIXELFORMAT_RGB888);
    if (canvasSurface_ == nullptr) return false;
    host_.window = window_;
    // The PC keyboard reaches nothing of the controller, so no text input.
    SDL_StopTextInput();
    PaintAll();
    return true;
  }

  // Runs the ticks that the PC clock says are due, each 10 ms of controller
  // time, and sleeps in between until the window is closed. Mouse input waits
  // for the next tick, where the controller would see it anyway. Left alone
  // (no mouse for a second, no button held, no radio interface), the window
  // wakes only every 50 ms and runs the five ticks due then: waking is what
  // an idle window spends its time on.
  void Run() {
    Clock::time_point next = Clock::now();
    lastInput_ = next;
    for (;;) {
      const bool idle = Clock::now() - lastInput_ >= kStayAwake &&
                        (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0 &&
                        !simulator_.controller().RadioInterfacePresent();
      std::this_thread::sleep_until(idle ? next + kIdleWake - kTick : next);
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) {
        if (Handle(event)) return;
      }
      if (host_.fullRepaint) PaintAll();
      const Clock::time_point now = Clock::now();
      for (int ticks = 0; next <= now && ticks < kMostTicksPerWake; ++ticks) {
        if (const std::optional<DirtyRectangle> area = simulator_.Tick()) Paint(*area);
        next += kTick;
      }
      // Ticks missed while a box was open or the machine stalled are dropped,
      // not caught up.
      if (next <= now) next = now + kTick;
    }
  }

 private:
  // True when the window was closed.
  bool Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        return true;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) host_.fullRepaint = true;
        return false;
      case SDL_MOUSEBUTTONDOWN:
        lastInput_ = Clock::now();
        if (event.button.button == SDL_BUTTON_LEFT) {
          simulator_.MousePress(Unzoom(event.button.x, zoom_), Unzoom(event.button.y, zoom_));
        }
        return false;
      case SDL_MOUSEBUTTONUP:
        lastInput_ = Clock::now();
        if (event.button.button == SDL_BUTTON_LEFT) simulator_.MouseRelease();
        return false;
      case SDL_MOUSEMOTION:
        lastInput_ = Clock::now();
        simulator_.MouseMove(Unzoom(event.motion.x, zoom_), Unzoom(event.motion.y, zoom_));
        return false;
      case SDL_MOUSEWHEEL: {
        lastInput_ = Clock::now();
        // One knob step per wheel message; a sideways-only scroll is not one.
        const int delta =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (delta != 0) simulator_.MouseWheel(delta);
        return false;
      }
      case SDL_KEYDOWN:
        if (event.key.keysym.scancode == SDL_SCANCODE_F12 && event.key.repeat == 0) {
          SaveScreenshot();
        }
        return false;
      default:
        return false;
    }
  }

  void SaveScreenshot() {
    Controller& controller = simulator_.controller();
    canvas_.Paint(controller.RadioInterfacePresent(), controller.Screen());
    const std::filesystem::path file = zk::SaveScreenshot(pictureFolder_, canvas_);
    if (file.empty()) {
      std::fprintf(stderr, "zk-simulator: cannot save a picture of the window in %s\n",
                   pictureFolder_.string().c_str());
    } else {
      std::fprintf(stderr, "zk-simulator: saved %s\n", file.string().c_str());
    }
  }

  // The program's icon, found beside the window pictures; without it the
  // window keeps the system's.
  void SetIcon() {
    for (const std::filesystem::path& folder : pictureFolders_) {
      SDL_Surface* icon = SDL_LoadBMP((folder / "ZK Simulator icon.bmp").c_str());
      if (icon == nullptr) continue;
      SDL_SetWindowIcon(window_, icon);
      SDL_FreeSurface(icon);
      return;
    }
  }

  void PaintAll() {
    host_.fullRepaint = false;
    Paint({0, 0, WindowCanvas::kWidth, WindowCanvas::kHeight});
  }

  // The whole window is composed; only `area` goes to the screen.
  void Paint(const DirtyRectangle& area) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    Controller& controller = simulator_.controller();
    canvas_.Paint(controller.RadioInterfacePresent(), controller.Screen());
    SDL_Rect rect{area.left, area.top, area.right - area.left, area.bottom - area.top};
    SDL_Rect target{rect.x * zoom_, rect.y * zoom_, rect.w * zoom_, rect.h * zoom_};
    if (zoom_ == 1) {
      SDL_BlitSurface(canvasSurface_, &rect, surface, &target);
    } else {
      // Scaled blits of surfaces of one format pick the nearest pixel.
      SDL_BlitScaled(canvasSurface_, &rect, surface, &target);
    }
    SDL_UpdateWindowSurfaceRects(window_, &target, 1);
  }

  WindowHost& host_;
  Simulator& simulator_;
  std::vector<std::filesystem::path> pictureFolders_;
  WindowCanvas canvas_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* canvasSurface_ = nullptr;
  std::filesystem::path pictureFolder_;
  int zoom_;
  Clock::time_point lastInput_;
};

}  // namespace

int RunWindow(const Paths& paths, const HostSettings& settings,
              const std::filesystem::path& programFolder, HidTransport* radio, int zoom,
              VirtualLayout* layout, RadioPacketLog* radioLog, CompanionPorts companion) {
  // The window is a plain bitmap copied to the screen; going through OpenGL
  // would only load a graphics driver and its threads for it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "zk-simulator: cannot open a window: %s\n", SDL_GetError());
    return 1;
  }
  int status = 0;
  {
    WindowHost host;
    Simulator simulator(host, paths, programFolder, radio, layout, radioLog, companion);
    simulator.UseSettings(settings);
    Window window(host, simulator, programFolder, paths.DataFolder(), zoom);
    if (!window.Create()) {
      std::fprintf(stderr, "zk-simulator: cannot open a window: %s\n", SDL_GetError());
      status = 1;
    } else if (simulator.Start()) {
      window.Run();
      simulator.Stop();
    } else {
      status = StartRefusedStatus(simulator.StartOutcome());
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace zk
