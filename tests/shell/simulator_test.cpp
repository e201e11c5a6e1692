/*
 * Checks the simulator around the controller: the passes and clock of a tick, and the held knob.
 * It checks a quick click that must reach the controller as press, move and release over the
 * following ticks. It also covers the repaint timing and its clamped rectangle, script commands
 * and their errors, a run on a virtual layout, and a start without resource files. SimulatorTest
 * starts a simulator with no radio transport on a temporary data folder before each test.
 */
#include "shell/simulator.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/program_folder.h"
#include "shell/headless.h"
#include "shell/input_mapping.h"
#include "shell/layout_option.h"
#include "support/fakes.h"

namespace zk {
namespace {

class SimulatorTest : public testing::Test {
 protected:
  // A failed start ends the test before its body runs.
  void SetUp() override { ASSERT_TRUE(simulator_.Start()); }

  // Runs a script; returns its status and what it reported.
  std::pair<int, std::string> Script(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream errors;
    // The cases below expect status 0 when the script ran and 1 when a line was refused; the
    // refusal text goes to errors.
    const int status = RunScript(in, simulator_, canvas_, errors);
    return {status, errors.str()};
  }
  Controller& controller() { return simulator_.controller(); }

  test::TempFolder folder_;
  test::FakeHost host_;
  // Members are built in declaration order, so the folder and host exist before the simulator that
  // refers to them.
  Simulator simulator_{host_, Paths{folder_.path()}, ProgramFolder(), nullptr};
  WindowCanvas canvas_{WindowPictures{}};
};

TEST_F(SimulatorTest, TickRunsFourPassesThenTurnsTheHeldKnob) {
  const std::uint64_t start = controller().Clock.Milliseconds();
  // 39 ticks are 156 passes of 391/156 ms.
  for (int tick = 0; tick < 39; ++tick) simulator_.Tick();
  // Four passes a tick for 39 ticks is 156 passes, and 156 × 391/156 ms is exactly 391 ms, so the
  // clock loses nothing over the fractional pass length.
  EXPECT_EQ(controller().Clock.Milliseconds() - start, 391u);

  // (200, 480) is in the knob-up area, and one tick turns the knob by 2 after its passes.
  simulator_.MousePress(200, 480);
  simulator_.Tick();
  EXPECT_EQ(controller().KnobValue, 2);
  EXPECT_EQ(simulator_.TickDepth(), 0);
}

TEST_F(SimulatorTest, QuickClickReachesThePageBeforeItsRelease) {
  for (int tick = 0; tick < 10; ++tick) simulator_.Tick();
  ASSERT_EQ(controller().Pages.CurrentPage, kPageStart);
  // Press, drag and release between two ticks, as a tap on a touchpad does.
  simulator_.MousePress(200, 240);
  simulator_.MouseMove(210, 240);
  simulator_.MouseMove(220, 250);
  simulator_.MouseRelease();
  // The three events reach the controller on three ticks in a row. First comes the press (state
  // 0). Then the last move (state 2, x 220 − 43 = 177). Then the release at the press position
  // (state 1, x 200 − 43 = 157).
  simulator_.Tick();
  EXPECT_EQ(controller().Touch.TouchState, 0);
  simulator_.Tick();
  EXPECT_EQ(controller().Touch.TouchState, 2);
  EXPECT_EQ(controller().Touch.TouchX, 177);
  simulator_.Tick();
  EXPECT_EQ(controller().Touch.TouchState, 1);
  EXPECT_EQ(controller().Touch.TouchX, 157);
  // Further ticks let the start page act on the tap and switch to the main page.
  for (int tick = 0; tick < 10; ++tick) simulator_.Tick();
  EXPECT_EQ(controller().Pages.CurrentPage, kPageMain);
}

TEST_F(SimulatorTest, RepaintIsAskedEveryFiftyMillisecondsOnlyWhenTheScreenChanged) {
  FrameBuffer& screen = controller().Screen();
  for (int tick = 1; tick <= 20; ++tick) {
    screen.SetPixel(10, 10);
    // A pixel is drawn every tick, but a rectangle comes back only on every fifth tick, about 50
    // ms of roughly 10 ms ticks.
    EXPECT_EQ(simulator_.Tick().has_value(), tick % 5 == 0) << tick;
  }
  // Nothing drawn since the last request: nothing to repaint.
  for (int tick = 0; tick < 4; ++tick) simulator_.Tick();
  // Cleared by hand, so the fifth tick sees nothing drawn.
  screen.ScreenDirty = false;
  EXPECT_FALSE(simulator_.Tick());

  // Pixels drawn off the screen grow the rectangle; the request stays inside
  // the window.
  for (int tick = 0; tick < 4; ++tick) simulator_.Tick();
  screen.ScreenDirty = false;
  screen.SetPixel(0, 0);
  screen.SetPixel(-100, -200);
  // Screen pixel (0, 0) sits at window (43, 120), so the rectangle must reach past it. The stray
  // pixel pulls left and top down to 0, and the rectangle stays within the 400 × 670 window.
  const std::optional<DirtyRectangle> area = simulator_.Tick();
  ASSERT_TRUE(area);
  EXPECT_EQ(area->left, 0);
  EXPECT_EQ(area->top, 0);
  EXPECT_GE(area->right, 45);
  EXPECT_GE(area->bottom, 122);
  EXPECT_LE(area->right, 400);
  EXPECT_LE(area->bottom, 670);
}

TEST_F(SimulatorTest, ScriptInputGoesThroughTheWindowMapping) {
  // Each wheel step in a script moves the knob by 10, and a remark after # is ignored.
  EXPECT_EQ(Script("wheel 3\n").first, 0);
  EXPECT_EQ(controller().KnobValue, 30);
  EXPECT_EQ(Script("wheel -1 # down one\n").first, 0);
  EXPECT_EQ(controller().KnobValue, 20);

  // The knob-up area held for 100 ms of ticks, then let go.
  EXPECT_EQ(Script("press 200 480\nwait 95\nrelease 0 0\nwait 10\n").first, 0);
  // From 20, the held area adds 2 per tick over about ten ticks, giving 40.
  EXPECT_EQ(controller().KnobValue, 40);

  // x 500 lies outside the 400-pixel-wide window, so the line is refused.
  EXPECT_EQ(Script("move 500 0\n").first, 1);
  // (43, 669) is inside the window but below the screen, so the move clamps to screen row 239.
  EXPECT_EQ(Script("move 43 669\nwait 10\n").first, 0);
  EXPECT_EQ(controller().Touch.TouchState, 2);
  EXPECT_EQ(controller().Touch.TouchY, 239);
}

TEST_F(SimulatorTest, BadScriptLinesStopWithTheirNumber) {
  // An error names the first bad line, counting blank lines. Coordinates must lie inside the
  // window, and a wait must be a non-negative number below 2^32. close takes nothing and must come
  // last.
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"wait 10\n\nfly 1 2\n", "script line 3: unknown command \"fly\""},
      {"press 10\n", "script line 1: press needs X Y"},
      {"press 10 20 30\n", "script line 1: press needs X Y"},
      {"release x 1\n", "script line 1: release needs X Y"},
      {"press 400 10\n", "script line 1: press needs X Y"},
      {"press -1 10\n", "script line 1: press needs X Y"},
      {"wait -5\n", "script line 1: wait needs a number"},
      {"wait 10ms\n", "script line 1: wait needs a number"},
      {"wait 4294967296\n", "script line 1: wait needs a number"},
      {"wait 18446744073709551615\n", "script line 1: wait needs a number"},
      {"wheel\n", "script line 1: wheel needs a step count"},
      {"screenshot\n", "script line 1: screenshot needs a file name"},
      {"screen /nonexistent-folder/x.png\n", "script line 1: cannot write"},
      {"close now\n", "script line 1: close takes no arguments"},
      {"layout-state\n", "script line 1: layout-state needs a file name"},
      {"layout-state state.json\n", "script line 1: layout-state needs a virtual layout"},
      {"close\nwait 10\n", "script line 2: nothing may follow close"},
  };
  for (const auto& c : cases) {
    const auto [status, errors] = Script(c.script);
    EXPECT_EQ(status, 1) << c.script;
    // rfind at 0 checks that the report begins with the expected text, which may go on with more.
    EXPECT_EQ(errors.rfind(c.error, 0), 0u) << c.script << " gave " << errors;
  }
}

TEST(SimulatorOnALayout, TheLayoutRunsOnTheControllersClockAndItsDi1IsInstalled) {
  std::string error;
  // Reads the shipped demo layout; its DI-1 becomes the simulator's radio transport, and the
  // layout itself is passed as well.
  const auto spec = ReadLayoutFile(FindLayoutFile("demo", ProgramFolder()), error);
  ASSERT_TRUE(spec) << error;
  VirtualLayout layout(*spec);
  test::TempFolder folder;
  test::FakeHost host;
  Simulator simulator(host, Paths{folder.path()}, ProgramFolder(), &layout.Di1(), &layout);
  ASSERT_TRUE(simulator.Start());
  for (int tick = 0; tick < 100; ++tick) simulator.Tick();
  EXPECT_TRUE(simulator.controller().RadioInterfacePresent());
  EXPECT_EQ(layout.Di1().RadioAddress(), spec->di1Address);
  EXPECT_EQ(layout.Di1().Channel(), ControllerChannel);
  // After 100 ticks the layout's world time equals the controller clock.
  EXPECT_EQ(layout.World().Now(), simulator.controller().Clock.Milliseconds());
  EXPECT_TRUE(host.boxes.empty());
}

// A broken installation (a program started without its resource files)
// must not leave the user an empty controller for good: the start says so
// and stops, writing neither the marker nor the storage, so a later start
// with the resources imports them.
TEST(SimulatorWithoutResources, SaysSoAndLeavesNothingThatKeepsThemOut) {
  test::TempFolder data;
  test::TempFolder bareProgram;
  const Paths paths{data.path()};
  {
    test::FakeHost host;
    // bareProgram is an empty folder, so no resource files are found.
    Simulator simulator(host, paths, bareProgram.path(), nullptr);
    EXPECT_FALSE(simulator.Start());
    EXPECT_EQ(simulator.StartOutcome(), StartResult::kNoResourceFiles);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Message");
    EXPECT_EQ(host.boxes[0].text,
              "ERROR - No Resource Files in " + paths.DataFolder().generic_string());
    // The folder searched is the data folder, written with forward slashes.
    EXPECT_STREQ(simulator.controller().Import.ResourceFolderSearched(),
                 paths.DataFolder().generic_string().c_str());
  }
  EXPECT_FALSE(std::filesystem::exists(paths.DataFolder() / "RscLoaded"));
  EXPECT_FALSE(std::filesystem::exists(paths.StorageFilePath()));

  test::FakeHost host;
  Simulator simulator(host, paths, ProgramFolder(), nullptr);
  // The same data folder with the real program folder now imports the resources; after 20 ticks
  // the controller is in normal mode on the start page with no boxes.
  ASSERT_TRUE(simulator.Start());
  for (int tick = 0; tick < 20; ++tick) simulator.Tick();
  EXPECT_EQ(simulator.controller().SystemMode, kModeNormal);
  EXPECT_EQ(simulator.controller().Pages.CurrentPage, kPageStart);
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
}  // namespace zk
