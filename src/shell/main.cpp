/*
 * Starts the simulator from the command line. main parses the options and refuses bad or
 * conflicting ones with the usage text and status 2. It then loads a named layout, opens the radio
 * log and picks the controller's radio: the layout's own DI-1, a shared layout reached over UDP,
 * or a DI-1 on USB. Host settings are read last. The run then goes either to a windowed session or
 * to RunHeadless, which starts the simulator and hands it the script.
 */
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/radio_log_file.h"
#include "platform/system_services.h"
#include "platform/udp_socket.h"
#include "platform/utf8_path.h"
#include "shell/headless.h"
#include "shell/host_settings.h"
#include "shell/layout_option.h"
#include "shell/simulator.h"
#include "shell/window.h"
#include "shell/window_canvas.h"
#include "virtual/air_client.h"
#include "virtual/air_hub.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_layout.h"

namespace {

// Exit statuses besides 0: 2 for a bad command line or a refused start, and 3 when a headless
// start meets another instance.
constexpr int kUsageError = 2;
constexpr int kAnotherInstance = 3;
// How long a start waits for zk-layout to answer.
constexpr int kAirAttachMs = 2000;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zk-simulator [--layout FILE|demo | --air PORT] [--data-dir DIR] [--radio-log FILE]\n"
      "                    [--zoom N] [--companion-port N]\n"
      "       zk-simulator --headless --script FILE [--layout FILE|demo | --air PORT]\n"
      "                    [--data-dir DIR] [--radio-log FILE] [--companion-port N]\n"
      "  --layout FILE     run on the virtual layout in FILE (demo: the one shipped) instead of\n"
      "                    a DI-1 plugged into USB\n"
      "  --air PORT        run on the virtual layout zk-layout serves on PORT, shared with\n"
      "                    other simulators; the controller keeps to the wall clock\n"
      "  --data-dir DIR    keep the controller's files under DIR instead of the system's data\n"
      "                    folder\n"
      "  --headless        run without a window, driven by a script (FILE - reads stdin)\n"
      "  --radio-log FILE  write every radio packet to and from the DI-1 to FILE\n"
      "  --zoom N          draw the window N times its size, N from 1 to 4 (default 1)\n"
      "  --companion-port N\n"
      "                    zk-companion listens on 127.0.0.1 port N, this program on N + 1\n"
      "                    (default 6768)\n",
      out);
}

// The exit status of a headless start the controller refused, having said why.
int RefusedStart(zk::Simulator& simulator, const zk::Paths& paths) {
  // Every outcome other than another instance gives status 2, kStarted included.
  switch (simulator.StartOutcome()) {
    case zk::StartResult::kAnotherInstance:
      return kAnotherInstance;
    case zk::StartResult::kNoResourceFiles:
      std::fprintf(stderr, "zk-simulator: no resource files in %s\n",
                   simulator.controller().Import.ResourceFolderSearched());
      break;
    case zk::StartResult::kStorageUnusable:
      std::fprintf(stderr, "zk-simulator: cannot use the storage file %s\n",
                   zk::Utf8FromPath(paths.StorageFilePath()).c_str());
      break;
    case zk::StartResult::kStarted:
      break;
  }
  return kUsageError;
}

int RunHeadless(const zk::Paths& paths, const zk::HostSettings& settings,
                const std::string& scriptName, zk::HidTransport* radio, zk::VirtualLayout* layout,
                zk::RadioPacketLog* radioLog, bool wallClock, zk::CompanionPorts companion) {
  std::ifstream file;
  // "-" reads the script from standard input instead of a file.
  const bool fromStdin = scriptName == "-";
  if (!fromStdin) {
    // The script is opened before the simulator is made, so an unreadable script ends the run
    // without starting the controller.
    file.open(zk::PathFromUtf8(scriptName));
    if (!file) {
      std::fprintf(stderr, "zk-simulator: cannot read the script %s\n", scriptName.c_str());
      return kUsageError;
    }
  }
  zk::HeadlessHost host;
  const std::filesystem::path programFolder = zk::ProgramFolder();
  zk::Simulator simulator(host, paths, programFolder, radio, layout, radioLog, companion);
  // Settings and the clock mode are given before Start, so the controller starts with them.
  simulator.UseSettings(settings);
  simulator.KeepToWallClock(wallClock);
  if (!simulator.Start()) return RefusedStart(simulator, paths);
  // The canvas and its pictures are loaded only after a successful start.
  zk::WindowCanvas canvas(zk::LoadWindowPictures(zk::PictureFolders(programFolder)));
  return zk::RunScript(fromStdin ? std::cin : file, simulator, canvas, std::cerr);
}

// The layout `--layout` names, read and checked before anything starts.
std::unique_ptr<zk::VirtualLayout> LoadLayout(const std::string& argument) {
  const std::filesystem::path file = zk::FindLayoutFile(argument, zk::ProgramFolder());
  std::string error;
  const std::optional<zk::LayoutDescription> layout = zk::ReadLayoutFile(file, error);
  if (!layout) {
    std::fprintf(stderr, "zk-simulator: %s\n", error.c_str());
    return nullptr;
  }
  return std::make_unique<zk::VirtualLayout>(*layout);
}

bool ParsePort(const std::string& text, std::uint16_t& port) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Refuses empty or non-numeric text, trailing characters, values above 65535, and port 0.
  return error == std::errc() && end == text.data() + text.size() && port != 0;
}

// The companion's port N, and N + 1 for this program's own.
bool ParseCompanionPort(const std::string& text, zk::CompanionPorts& ports) {
  std::uint16_t port = 0;
  // 65535 is refused because N + 1 would not fit. For example, 6768 gives transmit 6768 and
  // receive 6769.
  if (!ParsePort(text, port) || port == 0xFFFF) return false;
  ports = {.transmit = port, .receive = static_cast<std::uint16_t>(port + 1)};
  return true;
}

bool ParseZoom(const std::string& text, int& zoom) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), zoom);
  return error == std::errc() && end == text.data() + text.size() && zoom >= zk::kMinZoom &&
         zoom <= zk::kMaxZoom;
}

}  // namespace

int main(int argc, char** argv) {
  zk::UseCallerConsole();
  const std::vector<std::string> args = zk::ProgramArguments(argc, argv);
  const std::string* dataDir = nullptr;
  const std::string* script = nullptr;
  const std::string* layoutName = nullptr;
  const std::string* radioLogName = nullptr;
  bool headless = false;
  int zoom = 1;
  std::optional<std::uint16_t> airPort;
  zk::CompanionPorts companion;
  // Each option with a value consumes the next argument. An option whose value does not parse, a
  // second --layout or --air, or any unknown argument prints the usage and exits with 2. A
  // repeated --script, --data-dir or --radio-log keeps the last value.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--headless") {
      headless = true;
    } else if (args[i] == "--script" && hasValue) {
      script = &args[++i];
    } else if (args[i] == "--layout" && hasValue && layoutName == nullptr) {
      layoutName = &args[++i];
    } else if (args[i] == "--air" && hasValue && !airPort &&
               ParsePort(args[i + 1], airPort.emplace())) {
      ++i;
    } else if (args[i] == "--data-dir" && hasValue) {
      dataDir = &args[++i];
    } else if (args[i] == "--radio-log" && hasValue) {
      radioLogName = &args[++i];
    } else if (args[i] == "--zoom" && hasValue && ParseZoom(args[i + 1], zoom)) {
      ++i;
    } else if (args[i] == "--companion-port" && hasValue &&
               ParseCompanionPort(args[i + 1], companion)) {
      ++i;
    } else if (args[i] == "--help") {
      PrintUsage(stdout);
      return 0;
    } else {
      PrintUsage(stderr);
      return kUsageError;
    }
  }
  // --headless and --script must come together or not at all, and --air excludes --layout.
  if (headless != (script != nullptr) || (airPort && layoutName != nullptr)) {
    PrintUsage(stderr);
    return kUsageError;
  }
  // A folder opens like a file and reads as empty: it would run nothing and
  // pass. Refused before the data folder is touched.
  if (std::error_code error; script != nullptr && *script != "-" &&
                             std::filesystem::is_directory(zk::PathFromUtf8(*script), error)) {
    std::fprintf(stderr, "zk-simulator: cannot read the script %s: it is a folder\n",
                 script->c_str());
    return kUsageError;
  }
  std::unique_ptr<zk::VirtualLayout> layout;
  if (layoutName != nullptr) {
    // A layout that cannot be read stops the start before the radio log or the data folder is
    // touched.
    layout = LoadLayout(*layoutName);
    if (!layout) return kUsageError;
  }
  zk::RadioLogFile radioLog;
  if (radioLogName != nullptr && !radioLog.Open(zk::PathFromUtf8(*radioLogName))) {
    std::fprintf(stderr, "zk-simulator: cannot write the radio log %s\n", radioLogName->c_str());
    return kUsageError;
  }
  // Null when no radio log was asked for.
  zk::RadioPacketLog* log = radioLogName != nullptr ? &radioLog : nullptr;
  const zk::Paths paths = zk::DefaultPaths(dataDir != nullptr ? dataDir->c_str() : nullptr);
  // A real DI-1's transport may keep a writer thread: only made when it is used.
  std::optional<zk::SystemHidTransport> usbRadio;
  zk::UdpSocket airSocket;
  std::optional<zk::AirClient> air;
  zk::HidTransport* radio = nullptr;
  // A layout file takes the layout's DI-1, --air a UDP client of the shared layout, and otherwise
  // a DI-1 on USB.
  if (layout) {
    radio = &layout->Di1();
  } else if (airPort) {
    // Attach waits up to kAirAttachMs for an answer. Full tells a hub with no free place apart
    // from one that does not answer.
    if (!airSocket.Open(0) || !air.emplace(airSocket, *airPort).Attach(kAirAttachMs)) {
      if (air && air->Full()) {
        std::fprintf(stderr,
                     "zk-simulator: the virtual layout on 127.0.0.1 port %u is full: %zu "
                     "simulators are attached\n",
                     *airPort, zk::AirHub::kMaxClients);
      } else {
        std::fprintf(stderr, "zk-simulator: no virtual layout answers on 127.0.0.1 port %u\n",
                     *airPort);
      }
      return kUsageError;
    }
    radio = &*air;
  } else {
    radio = &usbRadio.emplace();
  }
  // Read only once nothing else can refuse the start, so a refused start
  // leaves no data folder behind.
  std::string settingsError;
  const std::optional<zk::HostSettings> settings =
      zk::LoadHostSettings(zk::HostSettingsFile(paths), settingsError);
  if (!settings) {
    std::fprintf(stderr, "zk-simulator: %s\n", settingsError.c_str());
    return kUsageError;
  }
  // Only --air passes true for keeping a headless run to the wall clock; the zoom is used only by
  // the window.
  return headless ? RunHeadless(paths, *settings, *script, radio, layout.get(), log,
                                airPort.has_value(), companion)
                  : zk::RunWindow(paths, *settings, zk::ProgramFolder(), radio, zoom, layout.get(),
                                  log, companion);
}
