#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/system_services.h"
#include "platform/utf8_path.h"
#include "shell/headless.h"
#include "shell/simulator.h"
#include "shell/window.h"
#include "shell/window_canvas.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kAnotherInstance = 3;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zk-simulator [--data-dir DIR] [--zoom N]\n"
      "       zk-simulator --headless --script FILE [--data-dir DIR]\n"
      "  --data-dir DIR   keep the controller's files under DIR instead of the system's\n"
      "                   data folder\n"
      "  --zoom N         draw the window N times its size, N from 1 to 4 (default 1)\n"
      "  --headless       run without a window, driven by a script (FILE - reads stdin)\n",
      out);
}

int RunHeadless(const zk::Paths& paths, const std::string& scriptName, zk::HidTransport* radio) {
  std::ifstream file;
  const bool fromStdin = scriptName == "-";
  if (!fromStdin) {
    file.open(zk::PathFromUtf8(scriptName));
    if (!file) {
      std::fprintf(stderr, "zk-simulator: cannot read the script %s\n", scriptName.c_str());
      return kUsageError;
    }
  }
  zk::HeadlessHost host;
  const std::filesystem::path programFolder = zk::ProgramFolder();
  zk::Simulator simulator(host, paths, programFolder, radio);
  if (!simulator.Start()) return kAnotherInstance;
  zk::WindowCanvas canvas(zk::LoadWindowPictures(zk::PictureFolders(programFolder)));
  return zk::RunScript(fromStdin ? std::cin : file, simulator, canvas, std::cerr);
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
  bool headless = false;
  int zoom = 1;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--headless") {
      headless = true;
    } else if (args[i] == "--script" && hasValue) {
      script = &args[++i];
    } else if (args[i] == "--data-dir" && hasValue) {
      dataDir = &args[++i];
    } else if (args[i] == "--zoom" && hasValue && ParseZoom(args[i + 1], zoom)) {
      ++i;
    } else if (args[i] == "--help") {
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
  const zk::Paths paths = zk::DefaultPaths(dataDir != nullptr ? dataDir->c_str() : nullptr);
  zk::SystemHidTransport usbRadio;
  return headless ? RunHeadless(paths, *script, &usbRadio)
                  : zk::RunWindow(paths, zk::ProgramFolder(), &usbRadio, zoom);
}
