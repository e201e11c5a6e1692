#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/instance_lock.h"
#include "platform/owner_file.h"

namespace zk {

SystemInstanceGuard::~SystemInstanceGuard() {
  if (fd_ >= 0) ::close(fd_);
}

bool SystemInstanceGuard::Acquire() {
  if (fd_ >= 0) return true;
  // The first thing a start makes: the data folder, its owner's alone.
  MakeOwnerFolder(lockFile_.parent_path());
  const int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return false;
  }
  // Kept open for the life of the process: closing it would drop the lock.
  fd_ = fd;
  return true;
}

}  // namespace zk
