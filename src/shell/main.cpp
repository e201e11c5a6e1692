#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/hid_transport_hidapi.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/radio_log_file.h"
#include "shell/headless.h"
#include "shell/layout_option.h"
#include "shell/sdl_window.h"
#include "shell/simulator.h"
#include "shell/window_canvas.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_layout.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kAnotherInstance = 3;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zk-simulator [--layout FILE|demo] [--data-dir DIR] [--radio-log FILE]\n"
      "       zk-simulator --headless --script FILE [--layout FILE|demo] [--data-dir DIR]\n"
      "                    [--radio-log FILE]\n"
      "  --layout FILE     run on the virtual layout in FILE (demo: the one shipped) instead of\n"
      "                    a DI-1 plugged into USB\n"
      "  --data-dir DIR    keep the controller's files under DIR instead of $XDG_DATA_HOME\n"
      "  --headless        run without a window, driven by a script (FILE - reads stdin)\n"
      "  --radio-log FILE  write every radio packet to and from the DI-1 to FILE\n",
      out);
}

int RunHeadless(const zk::Paths& paths, const char* scriptName, zk::HidTransport* radio,
                zk::VirtualLayout* layout, zk::RadioPacketLog* radioLog) {
  std::ifstream file;
  const bool fromStdin = std::strcmp(scriptName, "-") == 0;
  if (!fromStdin) {
    file.open(scriptName);
    if (!file) {
      std::fprintf(stderr, "zk-simulator: cannot read the script %s\n", scriptName);
      return kUsageError;
    }
  }
  zk::HeadlessHost host;
  const std::filesystem::path programFolder = zk::ProgramFolder();
  zk::Simulator simulator(host, paths, programFolder, radio, layout, radioLog);
  if (!simulator.Start()) return kAnotherInstance;
  zk::WindowCanvas canvas(zk::LoadWindowPictures(zk::PictureFolders(programFolder)));
  return zk::RunScript(fromStdin ? std::cin : file, simulator, canvas, std::cerr);
}

// The layout `--layout` names, read and checked before anything starts.
std::unique_ptr<zk::VirtualLayout> LoadLayout(const char* argument) {
  const std::filesystem::path file = zk::FindLayoutFile(argument, zk::ProgramFolder());
  std::string error;
  const std::optional<zk::LayoutSpec> layout = zk::ReadLayoutFile(file, error);
  if (!layout) {
    std::fprintf(stderr, "zk-simulator: %s\n", error.c_str());
    return nullptr;
  }
  return std::make_unique<zk::VirtualLayout>(*layout);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dataDir = nullptr;
  const char* script = nullptr;
  const char* layoutName = nullptr;
  const char* radioLogName = nullptr;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--script") == 0 && hasValue) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--layout") == 0 && hasValue && layoutName == nullptr) {
      layoutName = argv[++i];
    } else if (std::strcmp(argv[i], "--data-dir") == 0 && hasValue) {
      dataDir = argv[++i];
    } else if (std::strcmp(argv[i], "--radio-log") == 0 && hasValue) {
      radioLogName = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0) {
      PrintUsage(stdout);
      return 0;
    } else {
      PrintUsage(stderr);
      return kUsageError;
    }
  }
  if (headless != (script != nullptr)) {
    PrintUsage(stderr);
    return kUsageError;
  }
  std::unique_ptr<zk::VirtualLayout> layout;
  if (layoutName != nullptr) {
    layout = LoadLayout(layoutName);
    if (!layout) return kUsageError;
  }
  zk::RadioLogFile radioLog;
  if (radioLogName != nullptr && !radioLog.Open(radioLogName)) {
    std::fprintf(stderr, "zk-simulator: cannot write the radio log %s\n", radioLogName);
    return kUsageError;
  }
  zk::RadioPacketLog* log = radioLogName != nullptr ? &radioLog : nullptr;
  const zk::Paths paths = zk::DefaultPaths(dataDir);
  // A real DI-1's transport keeps a writer thread: only made when it is used.
  std::optional<zk::HidapiTransport> usbRadio;
  zk::HidTransport* radio = nullptr;
  if (layout) {
    radio = &layout->Di1();
  } else {
    radio = &usbRadio.emplace();
  }
  return headless ? RunHeadless(paths, script, radio, layout.get(), log)
                  : zk::RunWindow(paths, zk::ProgramFolder(), radio, layout.get(), log);
}
