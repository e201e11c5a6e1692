#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "shell/input_mapping.h"
#include "shell/screenshot.h"
#include "shell/simulator.h"
#include "shell/window.h"
#include "shell/window_canvas.h"

namespace zk {

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration kTick = std::chrono::milliseconds(Simulator::kTickMs);
constexpr UINT kBusyTimerMs = Simulator::kTickMs;
constexpr UINT kIdleTimerMs = 50;
constexpr Clock::duration kStayAwake = std::chrono::seconds(1);
constexpr int kMostTicksPerWake = 10;
constexpr UINT_PTR kTimerId = 1;
constexpr const wchar_t* kClassName = L"ZKSIMULATOR";
constexpr const wchar_t* kTitle = L"ZK Simulator";
// The program's icon in simulator.rc.
constexpr WORD kIconResource = 128;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The controller's texts are 8-bit; each byte is the character of that code.
std::wstring Widen(const char* text) {
  std::wstring wide;
  for (const char* c = text; *c != '\0'; ++c) wide.push_back(static_cast<unsigned char>(*c));
  return wide;
}

// Message boxes over the window. The simulator shows those of a tick after
// its passes; the window stands still while one is open.
class WindowHost final : public Host {
 public:
  void ShowMessageBox(const char* caption, const char* text) override {
    ++boxesOpen;
    MessageBoxW(window, Widen(text).c_str(), Widen(caption).c_str(), MB_OK);
    --boxesOpen;
  }
  void RequestWindowRepaint() override {
    if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
  }

  HWND window = nullptr;
  int boxesOpen = 0;
};

class Window {
 public:
  Window(WindowHost& host, Simulator& simulator, const std::filesystem::path& programFolder,
         std::filesystem::path pictureFolder, int zoom)
      : host_(host),
        simulator_(simulator),
        canvas_(LoadWindowPictures(PictureFolders(programFolder))),
        pictureFolder_(std::move(pictureFolder)),
        zoom_(zoom) {
    bitmap_.bmiHeader.biSize = sizeof bitmap_.bmiHeader;
    bitmap_.bmiHeader.biWidth = WindowCanvas::kWidth;
    bitmap_.bmiHeader.biHeight = -WindowCanvas::kHeight;  // rows top-down
    bitmap_.bmiHeader.biPlanes = 1;
    bitmap_.bmiHeader.biBitCount = 32;
    bitmap_.bmiHeader.biCompression = BI_RGB;
  }
  ~Window() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Window::Procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) == 0) return false;
    window_ = CreateWindowExW(0, kClassName, kTitle, kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (window_ == nullptr) return false;
    host_.window = window_;
    Place();
    ShowWindow(window_, SW_SHOWDEFAULT);
    UpdateWindow(window_);
    return true;
  }

  // Runs the messages until the window is gone; returns the exit status.
  int Run() {
    next_ = Clock::now();
    lastInput_ = next_;
    Pace(kBusyTimerMs);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  }

  // The session ended: the orderly stop ran already, inside the window.
  bool Stopped() const { return stopped_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      auto* created =
          static_cast<Window*>(reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams);
      created->window_ = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, w, l);
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return self->Handle(window, message, w, l);
  }

  LRESULT Handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_TIMER:
        if (w == kTimerId) Tick();
        return 0;
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // every paint covers the whole client area
      case WM_LBUTTONDOWN:
        Woken();
        SetCapture(window_);
        buttonDown_ = true;
        simulator_.MousePress(Unzoom(GET_X_LPARAM(l), zoom_), Unzoom(GET_Y_LPARAM(l), zoom_));
        return 0;
      case WM_MOUSEMOVE:
        Woken();
        simulator_.MouseMove(Unzoom(GET_X_LPARAM(l), zoom_), Unzoom(GET_Y_LPARAM(l), zoom_));
        return 0;
      case WM_LBUTTONUP:
        Woken();
        Release();
        return 0;
      case WM_CAPTURECHANGED:
        // The button went up elsewhere, or the system took the mouse away.
        Release();
        return 0;
      case WM_MOUSEWHEEL:
        Woken();
        if (const int delta = GET_WHEEL_DELTA_WPARAM(w); delta != 0) simulator_.MouseWheel(delta);
        return 0;
      case WM_KEYDOWN:
        // Only the shell's own key: the keyboard reaches nothing of the
        // controller. Bit 30 marks a held key's repeats.
        if (w == VK_F12 && (l & (1 << 30)) == 0) Screenshot();
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        // The system may end the process once this returns: stop now.
        if (w != FALSE && !stopped_) {
          stopped_ = true;
          KillTimer(window_, kTimerId);
          simulator_.Stop();
        }
        return 0;
      case WM_DESTROY:
        KillTimer(window_, kTimerId);
        host_.window = nullptr;
        window_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, w, l);
    }
  }

  // The client area, not the frame, is what is centred on the screen; the
  // caption stays on the screen when the zoomed window is taller.
  void Place() {
    RECT frame{};
    RECT client{};
    GetWindowRect(window_, &frame);
    GetClientRect(window_, &client);
    const int extraWidth = (frame.right - frame.left) - (client.right - client.left);
    const int extraHeight = (frame.bottom - frame.top) - (client.bottom - client.top);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    const int width = WindowCanvas::kWidth * zoom_;
    const int height = WindowCanvas::kHeight * zoom_;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2 - (origin.x - frame.left);
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2 - (origin.y - frame.top);
    SetWindowPos(window_, nullptr, x, std::max(y, 0), width + extraWidth, height + extraHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Runs the ticks the PC clock says are due, each 10 ms of controller time.
  // Left alone (no mouse for a second, no button held, no radio interface),
  // the timer comes only every 50 ms and runs the five ticks due then.
  void Tick() {
    if (host_.boxesOpen > 0 || stopped_) return;
    const Clock::time_point now = Clock::now();
    for (int ticks = 0; next_ <= now && ticks < kMostTicksPerWake; ++ticks) {
      if (const std::optional<DirtyRectangle> area = simulator_.Tick()) Invalidate(*area);
      next_ += kTick;
    }
    // Ticks missed while a box was open or the machine stalled are dropped,
    // not caught up.
    if (next_ <= now) next_ = now + kTick;
    const bool idle = now - lastInput_ >= kStayAwake && !buttonDown_ &&
                      !simulator_.controller().RadioInterfacePresent();
    Pace(idle ? kIdleTimerMs : kBusyTimerMs);
  }

  void Woken() {
    lastInput_ = Clock::now();
    Pace(kBusyTimerMs);
  }

  void Pace(UINT periodMs) {
    // After the session's end the controller has stopped for good.
    if (periodMs == timerMs_ || window_ == nullptr || stopped_) return;
    timerMs_ = periodMs;
    SetTimer(window_, kTimerId, periodMs, nullptr);
  }

  void Release() {
    if (!buttonDown_) return;
    buttonDown_ = false;
    simulator_.MouseRelease();
    ReleaseCapture();
  }

  void Invalidate(const DirtyRectangle& area) {
    const RECT rect{area.left * zoom_, area.top * zoom_, area.right * zoom_, area.bottom * zoom_};
    InvalidateRect(window_, &rect, FALSE);
  }

  // The whole window is composed and drawn; the system clips it to the part
  // that needs painting.
  void Paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    Controller& controller = simulator_.controller();
    canvas_.Paint(controller.RadioInterfacePresent(), controller.Screen());
    // Whole pixels at every zoom: each picture pixel becomes a square.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, WindowCanvas::kWidth * zoom_, WindowCanvas::kHeight * zoom_, 0, 0,
                  WindowCanvas::kWidth, WindowCanvas::kHeight, canvas_.Pixels().data(), &bitmap_,
                  DIB_RGB_COLORS, SRCCOPY);
    EndPaint(window_, &paint);
  }

  void Screenshot() {
    Controller& controller = simulator_.controller();
    canvas_.Paint(controller.RadioInterfacePresent(), controller.Screen());
    const std::filesystem::path file = SaveScreenshot(pictureFolder_, canvas_);
    if (file.empty()) {
      host_.ShowMessageBox("Message", "The picture of the window could not be saved.");
    }
  }

  WindowHost& host_;
  Simulator& simulator_;
  WindowCanvas canvas_;
  std::filesystem::path pictureFolder_;
  int zoom_;
  BITMAPINFO bitmap_{};
  HWND window_ = nullptr;
  UINT timerMs_ = 0;
  Clock::time_point next_;
  Clock::time_point lastInput_;
  bool buttonDown_ = false;
  bool stopped_ = false;
};

}  // namespace

int RunWindow(const Paths& paths, const HostSettings& settings,
              const std::filesystem::path& programFolder, HidTransport* radio, int zoom,
              VirtualLayout* layout, RadioPacketLog* radioLog, CompanionPorts companion) {
  WindowHost host;
  Simulator simulator(host, paths, programFolder, radio, layout, radioLog, companion);
  simulator.UseSettings(settings);
  Window window(host, simulator, programFolder, paths.DataFolder(), zoom);
  if (!window.Create()) {
    std::fprintf(stderr, "zk-simulator: cannot open a window\n");
    return 1;
  }
  // The controller has said why; nothing is saved.
  if (!simulator.Start()) return StartRefusedStatus(simulator.StartOutcome());
  const int status = window.Run();
  if (!window.Stopped()) simulator.Stop();
  return status;
}

}  // namespace zk
