// zk-layout and simulators attached to it with --air, each its own program:
// the layout's products and the controllers meet over the hub.
#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <string>
#include <thread>

#include "e2e/child_process.h"
#include "platform/udp_socket.h"
#include "support/fakes.h"

namespace zk {
namespace {

using namespace std::chrono_literals;

// Address under which the demo layout lists the locomotive in layout.out.
constexpr const char* kLocomotive = "0x00AB0001";

class AirRun : public testing::Test {
 protected:
  // Every program's files live in a temporary folder owned by the fixture.
  std::filesystem::path File(const std::string& name) const { return folder_.path() / name; }

  // zk-layout on the demo layout, on a port the system picks; the port it
  // printed, 0 when it printed none.
  std::uint16_t StartLayout() {
    layout_.emplace(std::vector<std::string>{(test::BuildBin() / "zk-layout").string(), "--layout",
                                             "demo", "--port", "0"},
                    std::vector<std::string>{}, File("layout.err"), File("layout.out"));
    // Polls layout.out every 10 ms for about five seconds; the number after "port " is taken only
    // once its line has ended, so a half-written number is never read.
    for (int i = 0; i < 500; ++i) {
      const std::string out = test::ReadText(File("layout.out"));
      const std::size_t at = out.find("port ");
      const std::size_t end = out.find('\n', at);
      std::uint16_t port = 0;
      if (at != std::string::npos && end != std::string::npos &&
          std::from_chars(out.data() + at + 5, out.data() + end, port).ec == std::errc()) {
        return port;
      }
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }
  // Arguments for a headless simulator reading its script from stdin ("-"), joining the hub on
  // `port`, and keeping its data in its own folder under `name`.
  std::vector<std::string> Simulator(const std::string& name, std::uint16_t port) const {
    return {(test::BuildBin() / "zk-simulator").string(),
            "--headless",
            "--script",
            "-",
            "--air",
            std::to_string(port),
            "--data-dir",
            File(name).string()};
  }
  // Waits up to about 30 seconds, checking every 10 ms.
  bool WaitForFile(const std::filesystem::path& file) {
    for (int i = 0; i < 3000 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return std::filesystem::exists(file);
  }

  test::TempFolder folder_;
  std::optional<test::ChildProcess> layout_;
};

TEST_F(AirRun, ASecondSimulatorTakesALocomotiveAndTheFirstIsTold) {
  const std::uint16_t port = StartLayout();
  // On failure the layout's own output and errors are printed to show why.
  ASSERT_NE(port, 0) << test::ReadText(File("layout.out")) << test::ReadText(File("layout.err"));
  const std::string out = test::ReadText(File("layout.out"));
  EXPECT_NE(out.find("0x00AB0001  kind 1  VD-3S      Union Pacific 844"), std::string::npos) << out;

  // Datagrams that are not the hub's kind do not disturb it.
  UdpSocket stranger;
  ASSERT_TRUE(stranger.Open(0));
  const std::uint8_t junk[] = {'Z', 'A', 1, 3, 11, 0xFF};
  for (int i = 0; i < 10; ++i) stranger.Send({DatagramPeer::kLoopback, port}, junk);

  // The first takes the locomotive, then runs on while the second takes it.
  test::ChildProcess first(Simulator("first", port), {}, File("first.err"));
  ASSERT_TRUE(first.Started());
  // The screenshot is written only after the take and the wait, so its appearance shows the first
  // holds the locomotive.
  first.Write("wait 300\ntake-locomotive " + std::string(kLocomotive) + "\nwait 1000\nscreen " +
              File("first.png").string() + "\n");
  ASSERT_TRUE(WaitForFile(File("first.png"))) << test::ReadText(File("first.err"));

  test::ChildProcess second(Simulator("second", port), {}, File("second.err"));
  ASSERT_TRUE(second.Started());
  second.Write("wait 300\ntake-locomotive " + std::string(kLocomotive) +
               "\nwait 1500\nexpect-message Control taken away!\n");
  second.CloseInput();
  std::optional<int> secondStatus;
  // While the second runs, the first is fed 100 ms waits so its script never runs out; this loops
  // up to 600 times, about a minute.
  for (int i = 0; i < 600 && !secondStatus; ++i) {
    first.Write("wait 100\n");
    secondStatus = second.Wait(100ms);
  }
  // Exit status 1 is the failed script check.
  EXPECT_EQ(secondStatus, 1) << "the second keeps the locomotive";
  EXPECT_NE(test::ReadText(File("second.err")).find("script line 4: the screen shows no message"),
            std::string::npos)
      << test::ReadText(File("second.err"));

  // The first, which lost the locomotive, must now show the message and end with status 0 after
  // close.
  first.Write("wait 500\nexpect-message Control taken away!\nclose\n");
  first.CloseInput();
  EXPECT_EQ(first.Wait(30s), 0) << test::ReadText(File("first.err"));

  // Ctrl-C ends the layout in order.
  ::kill(layout_->Pid(), SIGINT);
  EXPECT_EQ(layout_->Wait(5s), 0);
  // The layout announces its stop on stdout.
  EXPECT_NE(test::ReadText(File("layout.out")).find("zk-layout: stopped"), std::string::npos);
}

TEST_F(AirRun, WithoutALayoutTheSimulatorSaysSoAndAPortInUseIsRefused) {
  UdpSocket taken;
  ASSERT_TRUE(taken.Open(0));
  // The socket holds the port, so nothing answers the simulator there; it exits with 2 and must
  // not create its data folder.
  EXPECT_EQ(test::RunProgram(Simulator("data", taken.LocalPort()), "close\n", File("sim.err")), 2);
  EXPECT_NE(test::ReadText(File("sim.err")).find("no virtual layout answers on 127.0.0.1 port"),
            std::string::npos)
      << test::ReadText(File("sim.err"));
  EXPECT_FALSE(std::filesystem::exists(File("data")));

  const std::string layout = (test::BuildBin() / "zk-layout").string();
  // The layout exits with 3 when its port is taken; it exits with 2 when --layout is missing, and
  // so does a simulator given port 0.
  EXPECT_EQ(
      test::RunProgram({layout, "--layout", "demo", "--port", std::to_string(taken.LocalPort())},
                       "", File("layout.err")),
      3);
  EXPECT_EQ(test::RunProgram({layout, "--port", "0"}, "", File("layout.err")), 2);
  EXPECT_EQ(test::RunProgram(Simulator("data", 0), "close\n", File("sim.err")), 2);
}

TEST_F(AirRun, TheLayoutStopsInOrderOnTerm) {
  ASSERT_NE(StartLayout(), 0);
  ::kill(layout_->Pid(), SIGTERM);
  // SIGTERM, like SIGINT, must end the layout with status 0.
  EXPECT_EQ(layout_->Wait(5s), 0);
}

}  // namespace
}  // namespace zk
