#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "e2e/child_process.h"
#include "platform/paths.h"
#include "shell/simulator.h"
#include "support/fakes.h"

// Last: the X headers define short macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zk {
namespace {

using namespace std::chrono_literals;

// A virtual X server of its own for the test, on a free display number.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::filesystem::path& folder)
      : server_({test::FindProgram("Xvfb").string(), "-displayfd", "1", "-screen", "0",
                 "2048x1536x24", "-nolisten", "tcp"},
                {}, folder / "xvfb-errors.txt", folder / "xvfb-display.txt") {
    for (int i = 0; i < 1000 && display_ == nullptr && !server_.Wait(10ms); ++i) {
      const std::string number = test::ReadText(folder / "xvfb-display.txt");
      if (number.empty() || number.back() != '\n') continue;
      name_ = ":" + number.substr(0, number.size() - 1);
      display_ = XOpenDisplay(name_.c_str());
    }
    // A capture of a window that is not shown yet fails; the test retries
    // rather than letting Xlib end the process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~VirtualDisplay() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  Display* display() const { return display_; }
  const std::string& name() const { return name_; }

 private:
  test::ChildProcess server_;
  std::string name_;
  Display* display_ = nullptr;
};

Window FindWindow(Display* display, Window parent, const char* title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
    if (found == 0) found = FindWindow(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The controller screen as a window at `zoom` shows it, each pixel 0x00RRGGBB.
std::vector<std::uint32_t> CaptureScreenArea(Display* display, Window window, int zoom) {
  std::vector<std::uint32_t> pixels;
  const int width = FrameBuffer::kWidth * zoom;
  const int height = FrameBuffer::kHeight * zoom;
  XImage* image = XGetImage(display, window, FrameBuffer::kWindowX * zoom,
                            FrameBuffer::kWindowY * zoom, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  return pixels;
}

// The same screen from a controller run in this process, each pixel a
// zoom x zoom square: cells hold blue, green, red from the top byte down.
std::vector<std::uint32_t> ScreenOf(const FrameBuffer& screen, int zoom) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < FrameBuffer::kHeight * zoom; ++y) {
    for (int x = 0; x < FrameBuffer::kWidth * zoom; ++x) {
      const std::uint32_t cell = screen.Cell(x / zoom, y / zoom);
      pixels.push_back((cell & 0xFF) << 16 | (cell & 0xFF00) | (cell >> 16 & 0xFF));
    }
  }
  return pixels;
}

// Width and height of the first picture in the window's icon property.
std::pair<long, long> IconSize(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  std::pair<long, long> size{0, 0};
  if (XGetWindowProperty(display, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32 && count == 2) {
    const long* words = reinterpret_cast<const long*>(data);
    size = {words[0], words[1]};
  }
  if (data != nullptr) XFree(data);
  return size;
}

// What a close button does: the window manager's request to close.
void RequestClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Started at `zoom`, clicked where the start page is, it shows the main page
// with sharp pixels; closing it saves the storage.
void ClickShowsTheMainPageAndClosingSaves(int zoom) {
  if (test::FindProgram("Xvfb").empty() || test::FindProgram("xdotool").empty()) {
    GTEST_SKIP() << "Xvfb and xdotool are needed for the window test (./dev deps installs them)";
  }
  test::TempFolder folder;
  const Paths paths{folder.path() / "data"};
  if (FreeSpaceMiB(folder.path()).value_or(0) < 300) {
    GTEST_SKIP() << "under 300 MiB free: closing would stop at the low-disk message box";
  }
  VirtualDisplay x(folder.path());
  if (x.display() == nullptr) {
    GTEST_SKIP() << "no X server could be started: "
                 << test::ReadText(folder.path() / "xvfb-errors.txt");
  }

  // The reference: the same click in a controller of this process, on its
  // own data folder, once the main page has settled.
  test::FakeHost host;
  Simulator reference(host, Paths{folder.path() / "reference"}, test::BuildBin(), nullptr);
  ASSERT_TRUE(reference.Start());
  for (int tick = 0; tick < 100; ++tick) reference.Tick();
  reference.MousePress(200, 240);
  reference.MouseRelease();
  for (int tick = 0; tick < 300; ++tick) reference.Tick();
  ASSERT_EQ(reference.controller().Pages.CurrentPage, kPageMain);
  const std::vector<std::uint32_t> mainPage = ScreenOf(reference.controller().Screen(), zoom);

  test::ChildProcess simulator({(test::BuildBin() / "zk-simulator").string(), "--data-dir",
                                paths.dataRoot.string(), "--zoom", std::to_string(zoom)},
                               {"DISPLAY=" + x.name()}, folder.path() / "simulator-errors.txt");
  ASSERT_TRUE(simulator.Started());
  Window window = 0;
  for (int i = 0; i < 3000 && window == 0 && !simulator.Wait(10ms); ++i) {
    window = FindWindow(x.display(), DefaultRootWindow(x.display()), "ZK Simulator");
  }
  ASSERT_NE(window, 0u) << test::ReadText(folder.path() / "simulator-errors.txt");

  XWindowAttributes attributes{};
  XGetWindowAttributes(x.display(), window, &attributes);
  EXPECT_EQ(attributes.width, 400 * zoom);
  EXPECT_EQ(attributes.height, 670 * zoom);
  // The icon is set just after the window is made and named: wait for it.
  std::pair<long, long> iconSize = IconSize(x.display(), window);
  for (int i = 0; i < 500 && iconSize.first == 0 && !simulator.Wait(10ms); ++i) {
    iconSize = IconSize(x.display(), window);
  }
  EXPECT_EQ(iconSize, std::make_pair(64L, 64L)) << "the program's icon";

  // The click must find the start page up: wait until the screen shows
  // something other than black.
  std::vector<std::uint32_t> shown;
  for (int i = 0; i < 300 && !simulator.Wait(100ms); ++i) {
    XGetWindowAttributes(x.display(), window, &attributes);
    if (attributes.map_state != IsViewable) continue;
    shown = CaptureScreenArea(x.display(), window, zoom);
    if (std::any_of(shown.begin(), shown.end(), [](std::uint32_t p) { return p != 0; })) break;
  }
  const std::string xdotool = test::FindProgram("xdotool").string();
  test::ChildProcess click({xdotool, "mousemove", "--window", std::to_string(window),
                            std::to_string(200 * zoom), std::to_string(240 * zoom), "click", "1"},
                           {"DISPLAY=" + x.name()}, folder.path() / "xdotool-errors.txt");
  ASSERT_EQ(click.Wait(10s), 0) << test::ReadText(folder.path() / "xdotool-errors.txt");

  for (int i = 0; i < 300 && shown != mainPage; ++i) {
    std::this_thread::sleep_for(100ms);
    shown = CaptureScreenArea(x.display(), window, zoom);
  }
  ASSERT_EQ(shown.size(), mainPage.size()) << "the window's screen area could not be read";
  std::size_t differing = 0;
  std::size_t first = 0;
  for (std::size_t i = shown.size(); i-- > 0;) {
    if (shown[i] != mainPage[i]) ++differing, first = i;
  }
  EXPECT_EQ(differing, 0u) << "the window does not show the main page as the controller drew it; "
                           << "first difference at (" << first % (FrameBuffer::kWidth * zoom)
                           << ", " << first / (FrameBuffer::kWidth * zoom) << ")";

  RequestClose(x.display(), window);
  EXPECT_EQ(simulator.Wait(30s), 0) << test::ReadText(folder.path() / "simulator-errors.txt");
  const std::filesystem::path storage = paths.StorageFilePath();
  ASSERT_TRUE(std::filesystem::exists(storage));
  EXPECT_EQ(std::filesystem::file_size(storage), 32'768'000u);
}

TEST(WindowEndToEnd, ClickShowsTheMainPageAndClosingSaves) {
  ClickShowsTheMainPageAndClosingSaves(1);
}

TEST(WindowEndToEnd, ZoomedWindowShowsSharpPixelsAndTakesClicksWhereTheyLand) {
  ClickShowsTheMainPageAndClosingSaves(2);
}

}  // namespace
}  // namespace zk
