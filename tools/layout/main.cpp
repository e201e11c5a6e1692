/*
 * Serves a virtual layout to simulators over UDP on the loopback address. It reads the layout
 * named on the command line, opens the socket and builds a hub from the two. It then alternates
 * between one receive wait and advancing the hub to the milliseconds elapsed since start, until a
 * stop signal.
 */
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/program_folder.h"
#include "platform/stop_signal.h"
#include "platform/udp_socket.h"
#include "shell/layout_option.h"
#include "virtual/air_hub.h"
#include "virtual/layout_file.h"

namespace {

// Exit codes: 2 for bad arguments or a layout that cannot be read, 3 when the port cannot be
// opened, and 0 after --help or a stop.
constexpr int kUsageError = 2;
constexpr int kNoPort = 3;
// How long the hub waits for a datagram before it moves the layout on: well
// under a main-loop pass of the controllers attached.
constexpr int kReceiveWaitMs = 1;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zk-layout --layout FILE|demo [--port N]\n"
      "  --layout FILE  the virtual layout in FILE (demo: the one shipped)\n"
      "  --port N       the UDP port on 127.0.0.1 to listen on (default 0: a free one);\n"
      "                 simulators attach with zk-simulator --air N\n"
      "Runs until Ctrl-C. The layout's time is the wall clock.\n",
      out);
}

// Whole decimal numbers that fit 16 bits only; overflow or trailing text fails.
bool ParsePort(const std::string& text, std::uint16_t& port) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc() && end == text.data() + text.size();
}

void PrintProducts(const zk::LayoutDescription& layout) {
  for (const zk::ProductDescription& product : layout.products) {
    std::printf("  0x%08X  kind %u  %-10s %s\n", product.address, product.kind,
                product.model.c_str(), product.name.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = zk::ProgramArguments(argc, argv);
  const std::string* layoutName = nullptr;
  std::uint16_t port = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    // A second --layout falls through to the usage error, because layoutName is already set.
    if (args[i] == "--layout" && hasValue && layoutName == nullptr) {
      layoutName = &args[++i];
    } else if (args[i] == "--port" && hasValue && ParsePort(args[i + 1], port)) {
      ++i;
    } else if (args[i] == "--help") {
      PrintUsage(stdout);
      return 0;
    } else {
      PrintUsage(stderr);
      return kUsageError;
    }
  }
  // --layout is required, so --port alone is a usage error.
  if (layoutName == nullptr) {
    PrintUsage(stderr);
    return kUsageError;
  }
  std::string error;
  const std::optional<zk::LayoutDescription> layout =
      zk::ReadLayoutFile(zk::FindLayoutFile(*layoutName, zk::ProgramFolder()), error);
  if (!layout) {
    std::fprintf(stderr, "zk-layout: %s\n", error.c_str());
    return kUsageError;
  }
  zk::UdpSocket socket;
  // Port 0 lets the system choose, so the printed LocalPort is the one simulators must be given.
  if (!socket.Open(port)) {
    std::fprintf(stderr, "zk-layout: cannot listen on 127.0.0.1 port %u\n", port);
    return kNoPort;
  }
  zk::CatchStopSignals();
  zk::AirHub hub(*layout, socket);
  std::printf("zk-layout: %zu products on 127.0.0.1 port %u\n", layout->products.size(),
              socket.LocalPort());
  PrintProducts(*layout);
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  // The layout's time is zero here and follows the steady clock, so changes to the system clock do
  // not make it jump.
  const Clock::time_point start = Clock::now();
  while (!zk::StopSignalled()) {
    hub.Receive(kReceiveWaitMs);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // AdvanceTo is given the absolute elapsed time, not the step since the last call.
    hub.AdvanceTo(static_cast<std::uint64_t>(elapsed.count()));
  }
  std::printf("zk-layout: stopped\n");
  return 0;
}
