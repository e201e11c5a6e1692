#pragma once

#include <filesystem>

#include "core/instance_guard.h"

namespace zk {

// The guard belongs to the data folder, named by a file in it: on Linux an
// exclusive lock on that file, on Windows a named mutex whose name is made
// from its full path. Either way the system drops it when the process ends
// however it ends, so a crashed simulator never blocks the next start, and
// simulators on different data folders run side by side.
class SystemInstanceGuard final : public InstanceGuard {
 public:
  explicit SystemInstanceGuard(std::filesystem::path lockFile) : lockFile_(std::move(lockFile)) {}
  ~SystemInstanceGuard() override;
  SystemInstanceGuard(const SystemInstanceGuard&) = delete;
  SystemInstanceGuard& operator=(const SystemInstanceGuard&) = delete;

  // Never waits. On Linux, when the lock file cannot be created at all the
  // guard cannot tell, and lets this copy run.
  bool Acquire() override;

 private:
  std::filesystem::path lockFile_;
#ifdef _WIN32
  void* mutex_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace zk
