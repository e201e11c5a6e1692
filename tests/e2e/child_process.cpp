/*
 * Runs the programs under test as child processes: ChildProcess spawns one with its stdin on a
 * pipe and its stderr, and optionally stdout, sent to files, then lets a test write to it, close
 * its input, wait with a timeout or kill it. RunProgram chains these for a one-shot run with fixed
 * input, and the remaining functions find the build folder, read whole files and search PATH. Exit
 * statuses are the child's code, or 128 plus the signal that ended it.
 */
#include "e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace zk::test {

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment,
                           const std::filesystem::path& errorFile,
                           const std::filesystem::path& outputFile) {
  // A child that has ended must not take the test down with it.
  ::signal(SIGPIPE, SIG_IGN);
  int pipeFds[2];
  // If the pipe cannot be made, nothing is spawned.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The read end becomes the child's stdin; dup2 clears close-on-exec on fd 0, while both original
  // pipe ends close in the child on exec.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // An empty outputFile leaves stdout shared with the test.
  if (!outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The given entries are placed ahead of the inherited environment.
  std::vector<std::string> envStrings(environment);
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (const std::string& entry : envStrings) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // argv[0] must be a path, as posix_spawn does not search PATH; pid_ is set only when the spawn
  // succeeds.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  input_ = pipeFds[1];
}

ChildProcess::~ChildProcess() {
  // Input is closed before the kill; a child already reaped by Wait is not killed.
  CloseInput();
  Kill();
}

void ChildProcess::Write(std::string_view text) {
  while (!text.empty() && input_ >= 0) {
    const ssize_t n = ::write(input_, text.data(), text.size());
    // Interrupted writes retry and partial ones continue with the rest; any other failure, such as
    // a pipe whose reader has ended, stops silently.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  // A status already collected is returned again without waiting.
  if (status_ || pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The do-while checks once even for a zero timeout.
  do {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

void ChildProcess::Kill() {
  if (status_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  status_ = 128 + SIGKILL;
}

int RunProgram(const std::vector<std::string>& args, std::string_view input,
               const std::filesystem::path& errorFile, std::chrono::milliseconds timeout) {
  ChildProcess child(args, {}, errorFile);
  if (!child.Started()) return -1;
  child.Write(input);
  child.CloseInput();
  // On timeout -1 is returned and the child's destructor kills it.
  const std::optional<int> status = child.Wait(timeout);
  return status ? *status : -1;
}

std::filesystem::path BuildBin() {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  // Unset gives an empty path, so BuildBin() / name becomes a bare relative name.
  return bin != nullptr ? std::filesystem::path(bin) : std::filesystem::path();
}

std::string ReadText(const std::filesystem::path& file) {
  // A file that is missing or unreadable gives an empty string.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path FindProgram(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  // Empty PATH entries are skipped; the first folder holding an executable of that name wins, and
  // no match gives an empty path.
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
      return std::filesystem::path(folder) / program;
    }
  }
  return {};
}

}  // namespace zk::test
