#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test {

// A program the test starts. Its standard input is a pipe the test writes;
// its standard error (and its standard output, when a file is given) go to
// files. `environment` entries come before the test's own. Killed if still
// running at the end.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
               const std::filesystem::path& errorFile,
               const std::filesystem::path& outputFile = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Write(std::string_view text);
  void CloseInput();
  // The exit status, or nothing when it still runs after `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // SIGKILL and reap.
  void Kill();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::optional<int> status_;
};

// Runs a program to its end (or kills it after `timeout`); returns its exit
// status, -1 when it did not end in time.
int RunProgram(const std::vector<std::string>& args, std::string_view input,
               const std::filesystem::path& errorFile,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The directory of the built programs, from the test environment.
std::filesystem::path BuildBin();
std::string ReadText(const std::filesystem::path& file);
// The first directory of $PATH that holds `program`; empty when none does.
std::filesystem::path FindProgram(const char* program);

}  // namespace zk::test
