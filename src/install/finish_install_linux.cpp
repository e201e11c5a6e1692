// zk-finish-install: installs the simulator from the installation files
// beside this program into a prefix, for the desktop and the PATH.
#include <cstdio>
#include <cstring>
#include <string>

#include "install/finish_install.h"
#include "platform/install_system_linux.h"

namespace {

constexpr int kUsageError = 2;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zk-finish-install [--prefix DIR] [--data-dir DIR] [--udev-dir DIR]\n"
      "  --prefix DIR     install under DIR (default ~/.local, /usr/local for root)\n"
      "  --data-dir DIR   the simulator's data root, as its --data-dir (default $XDG_DATA_HOME)\n"
      "  --udev-dir DIR   where the DI-1's udev rule goes (default /etc/udev/rules.d)\n",
      out);
}

// Every fixed path the installation writes must fit its path buffers.
bool Fits(const zk::InstallPlaces& places) {
  const auto fits = [](const std::string& path) { return path.size() < zk::kInstallPathSize; };
  bool ok = fits(places.record) && fits(places.deviceRule.target) &&
            fits(places.resourceFolder + "dummy.txt") && fits(places.dataFolder + "dummy.txt");
  for (const zk::Shortcut& shortcut : places.shortcuts) {
    ok = ok && fits(shortcut.target) && fits(places.programFolder + shortcut.name);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* prefix = nullptr;
  const char* dataDir = nullptr;
  const char* udevDir = "/etc/udev/rules.d";
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--prefix") == 0 && hasValue) {
      prefix = argv[++i];
    } else if (std::strcmp(argv[i], "--data-dir") == 0 && hasValue) {
      dataDir = argv[++i];
    } else if (std::strcmp(argv[i], "--udev-dir") == 0 && hasValue) {
      udevDir = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0) {
      PrintUsage(stdout);
      return 0;
    } else {
      PrintUsage(stderr);
      return kUsageError;
    }
  }
  const std::string root =
      zk::AbsoluteFolder(prefix != nullptr ? prefix : zk::DefaultInstallPrefix().c_str());
  zk::InstallPlaces places =
      zk::LinuxInstallPlaces(root, zk::InstallDataRoot(dataDir), zk::AbsoluteFolder(udevDir));
  if (!Fits(places)) {
    std::fprintf(stderr, "zk-finish-install: %s\n", zk::kCurrentPathTooLongText);
    return kUsageError;
  }
  zk::LinuxInstallSystem system(places.record, root + "/share/icons/hicolor", stdout);
  std::puts(zk::kFinishInstallWaitText);
  std::fflush(stdout);
  // The two seconds the finished installation waits are for the dialog's
  // sake; a terminal has none, so the ticks follow each other at once.
  zk::FinishInstall install(system, std::move(places));
  zk::FinishInstall::Result result;
  while ((result = install.Tick()) == zk::FinishInstall::Result::kRunning) {
  }
  if (result == zk::FinishInstall::Result::kFailed) {
    std::fprintf(stderr, "%s\n", install.FinalMessage().c_str());
    return 1;
  }
  std::puts(install.FinalMessage().c_str());
  return 0;
}
