#pragma once

#include <filesystem>

#include "core/instance_guard.h"

namespace zk {

// The guard is an exclusive lock on a file in the data folder. The system
// drops the lock when the process ends however it ends, so a crashed simulator
// never blocks the next start, and simulators on different data folders run
// side by side.
class FileInstanceGuard final : public InstanceGuard {
 public:
  explicit FileInstanceGuard(std::filesystem::path lockFile) : lockFile_(std::move(lockFile)) {}
  ~FileInstanceGuard() override;
  FileInstanceGuard(const FileInstanceGuard&) = delete;
  FileInstanceGuard& operator=(const FileInstanceGuard&) = delete;

  // Never waits. When the lock file cannot be created at all the guard cannot
  // tell, and lets this copy run.
  bool Acquire() override;

 private:
  std::filesystem::path lockFile_;
  int fd_ = -1;
};

}  // namespace zk
