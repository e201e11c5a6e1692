#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/hid_device_watch.h"

namespace zk {

namespace {

// The kernel names every HID node hidrawN, directly in the device folder.
constexpr const char* kNodePrefix = "hidraw";

// Nodes appear and vanish with the device; udev sets their access right after
// creating them, which a search right at creation may have missed.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;

}  // namespace

HidDeviceWatch::HidDeviceWatch(const std::filesystem::path& deviceFolder) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, deviceFolder.c_str(), kEvents | IN_ONLYDIR) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

HidDeviceWatch::~HidDeviceWatch() {
  if (fd_ >= 0) close(fd_);
}

bool HidDeviceWatch::Changed() {
  bool changed = first_ || fd_ < 0;
  first_ = false;
  alignas(inotify_event) std::array<char, 4096> buffer;
  while (fd_ >= 0) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof event;
      if ((event.mask & IN_Q_OVERFLOW) != 0) changed = true;
      if (event.len > 0 && std::strncmp(name, kNodePrefix, std::strlen(kNodePrefix)) == 0) {
        changed = true;
      }
      if ((event.mask & IN_IGNORED) != 0) {
        // The folder itself went away: from now on every search enumerates.
        close(fd_);
        fd_ = -1;
        changed = true;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return changed;
}

}  // namespace zk
