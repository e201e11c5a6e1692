// zk-uninstall: removes the installation this program belongs to, the
// simulator's data folder and the DI-1's udev rule.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "install/uninstall.h"
#include "platform/install_system_linux.h"

namespace {

// kCancelled is returned when the answer is anything but continue or input ends; kUsageError
// covers bad arguments and a program that is not inside an installed program folder.
constexpr int kCancelled = 1;
constexpr int kUsageError = 2;
constexpr const char* kProgramFolder = "/lib/zk-simulator";

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zk-uninstall [--data-dir DIR] [--udev-dir DIR] [--yes]\n"
      "  --data-dir DIR   the simulator's data root, as its --data-dir (default $XDG_DATA_HOME)\n"
      "  --udev-dir DIR   where the DI-1's udev rule is (default /etc/udev/rules.d)\n"
      "  --yes            continue without asking\n",
      out);
}

// The answer is taken by value so it can be lowered in place: "C", "Continue" and "CONTINUE" all
// count, while any other word, or one with surrounding spaces, cancels.
bool AnswersContinue(std::string answer) {
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "c" || answer == "continue";
}

}  // namespace

int main(int argc, char** argv) {
  const char* dataDir = nullptr;
  const char* udevDir = "/etc/udev/rules.d";
  bool ask = true;
  for (int i = 1; i < argc; ++i) {
    // An option that needs a value but comes last falls through to the usage error, as does any
    // unknown argument.
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--data-dir") == 0 && hasValue) {
      dataDir = argv[++i];
    } else if (std::strcmp(argv[i], "--udev-dir") == 0 && hasValue) {
      udevDir = argv[++i];
    } else if (std::strcmp(argv[i], "--yes") == 0) {
      ask = false;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      PrintUsage(stdout);
      return 0;
    } else {
      PrintUsage(stderr);
      return kUsageError;
    }
  }
  // The installation is the one this program was installed with; run from
  // anywhere else (a build tree, the installation files) it would empty a
  // folder that is not its own.
  const std::string folder = zk::RunningProgramFolder();
  // Example: a program in /usr/local/lib/zk-simulator matches the suffix and gives the prefix
  // /usr/local, while a build folder such as /home/u/build fails the check.
  const std::size_t suffix = std::strlen(kProgramFolder);
  if (folder.size() < suffix ||
      folder.compare(folder.size() - suffix, suffix, kProgramFolder) != 0) {
    std::fprintf(stderr,
                 "zk-uninstall: %s is not an installed program folder (PREFIX%s); nothing was "
                 "removed\n",
                 folder.c_str(), kProgramFolder);
    return kUsageError;
  }
  const std::string prefix = folder.substr(0, folder.size() - suffix);
  const zk::InstallPlaces places =
      zk::LinuxInstallPlaces(prefix, zk::InstallDataRoot(dataDir), zk::AbsoluteFolder(udevDir));

  // The caption and question are printed before anything is removed, even with --yes.
  std::printf("%s\n\n%s\n", zk::kUninstallCaption, zk::kUninstallQuestion);
  if (ask) {
    std::printf("Continue or Cancel? ");
    std::fflush(stdout);
    std::string answer;
    // End of input, such as a closed stdin, counts as a cancel, so nothing is removed unless an
    // answer was read.
    if (!std::getline(std::cin, answer) || !AnswersContinue(answer)) return kCancelled;
  }
  // The system is built only after the answer, from the install record in places and the prefix's
  // hicolor icon folder, and it reports to stdout.
  zk::LinuxInstallSystem system(places.record, prefix + "/share/icons/hicolor", stdout);
  zk::Uninstall(system, places);
  return 0;
}
