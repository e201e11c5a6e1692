// zk-companion: answers a controller's update requests from an update
// folder, on this machine's loopback address only.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/program_folder.h"
#include "platform/stop_signal.h"
#include "platform/udp_socket.h"
#include "radio/companion_link.h"
#include "virtual/companion_server.h"

namespace {

// Exit codes: 2 for bad arguments or an unreadable folder or account file, 3 when the port cannot
// be opened, and 0 for success and --help.
constexpr int kUsageError = 2;
constexpr int kNoPort = 3;
constexpr int kReceiveWaitMs = 100;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zk-companion [--folder DIR] [--account FILE] [--port N] [--reply-port N]\n"
      "  --folder DIR      the update files (default: the demo update set)\n"
      "  --account FILE    accept only the update account in FILE (lines\n"
      "                    UpdateUser = NAME and UpdatePassword = TEXT);\n"
      "                    without it any account is accepted\n"
      "  --port N          the UDP port on 127.0.0.1 to listen on (default 6768)\n"
      "  --reply-port N    the controller's port (default 6769)\n"
      "Runs until Ctrl-C and logs each request on one line.\n",
      out);
}

// Accepts only a whole decimal number that fits 16 bits. "70000" overflows and "80x" leaves text
// unparsed, so both fail.
bool ParsePort(const std::string& text, std::uint16_t& port) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc() && end == text.data() + text.size();
}

// Empty when the program's resource folder is unknown; otherwise the folder named update beside
// the resource folder.
std::filesystem::path DefaultFolder() {
  const std::filesystem::path resources = zk::ProgramResourceFolder(zk::ProgramFolder());
  return resources.empty() ? std::filesystem::path{} : resources.parent_path() / "update";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = zk::ProgramArguments(argc, argv);
  std::filesystem::path folder;
  // Points into args, which is not changed before main returns, so the pointer stays valid.
  const std::string* accountFile = nullptr;
  zk::CompanionPorts ports;
  // Each option takes the next argument as its value. An option without a value, a port that fails
  // to parse, or any unknown word prints the usage text and returns kUsageError. A repeated option
  // replaces the earlier value.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--folder" && hasValue) {
      folder = std::filesystem::u8path(args[++i]);
    } else if (args[i] == "--account" && hasValue) {
      accountFile = &args[++i];
    } else if (args[i] == "--port" && hasValue && ParsePort(args[i + 1], ports.transmit)) {
      ++i;
    } else if (args[i] == "--reply-port" && hasValue && ParsePort(args[i + 1], ports.receive)) {
      ++i;
    } else if (args[i] == "--help") {
      PrintUsage(stdout);
      return 0;
    } else {
      PrintUsage(stderr);
      return kUsageError;
    }
  }
  // The default is used only when --folder was not given or was given as an empty string.
  if (folder.empty()) folder = DefaultFolder();
  std::string error;
  std::vector<zk::UpdateFile> files = zk::ReadUpdateFolder(folder, error);
  // Success is judged by error staying empty, not by the number of files read.
  if (!error.empty()) {
    std::fprintf(stderr, "zk-companion: %s\n", error.c_str());
    return kUsageError;
  }
  std::optional<zk::UpdateAccount> account;
  if (accountFile != nullptr) {
    std::ifstream in(std::filesystem::u8path(*accountFile));
    if (!in) {
      std::fprintf(stderr, "zk-companion: cannot read %s\n", accountFile->c_str());
      return kUsageError;
    }
    // The whole account file is read into one string before it is parsed.
    account = zk::ParseUpdateAccount(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  zk::UdpSocket socket;
  // The socket is opened before stop signals are caught and the server is built, so a busy port
  // exits with kNoPort before anything is served.
  if (!socket.Open(ports.transmit)) {
    std::fprintf(stderr, "zk-companion: cannot listen on 127.0.0.1 port %u\n", ports.transmit);
    return kNoPort;
  }
  zk::CatchStopSignals();
  zk::CompanionServer server(socket, std::move(files), account, ports.receive);
  // Each log line is flushed at once, so the output keeps pace when stdout is a pipe.
  server.log = [](const std::string& line) {
    std::printf("zk-companion: %s\n", line.c_str());
    std::fflush(stdout);
  };
  std::printf("zk-companion: serving %s on 127.0.0.1 port %u%s\n", folder.string().c_str(),
              socket.LocalPort(), account ? ", account checked" : "");
  std::fflush(stdout);
  while (!zk::StopSignalled()) server.Receive(kReceiveWaitMs);
  // The stop flag is checked only between Receive calls, so stopping waits for the current call to
  // return.
  std::printf("zk-companion: stopped\n");
  return 0;
}
