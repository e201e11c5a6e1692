#pragma once

#include <filesystem>

namespace zk {

// Tells whether HID device nodes may have come, gone or changed their access
// since the last call, so that the search for an absent DI-1 need not
// enumerate every device of the system every half second.
class HidDeviceWatch {
 public:
  explicit HidDeviceWatch(const std::filesystem::path& deviceFolder = "/dev");
  ~HidDeviceWatch();
  HidDeviceWatch(const HidDeviceWatch&) = delete;
  HidDeviceWatch& operator=(const HidDeviceWatch&) = delete;

  // True at the first call, after a change, and always where the system
  // cannot watch the folder. Never waits.
  bool Changed();

 private:
  int fd_ = -1;
  bool first_ = true;
};

}  // namespace zk
