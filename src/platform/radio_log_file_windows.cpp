#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "platform/owner_only_windows.h"
#include "platform/radio_log_file.h"

namespace zk {

RadioLogFile::~RadioLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

// The log holds what the layout says, so nobody else may read it: a new file
// is made owner-only, and an existing one, which keeps its own rights through
// CREATE_ALWAYS, gets the owner-only list as the settings file does.
bool RadioLogFile::Open(const std::filesystem::path& path) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  const OwnerOnlyDescriptor owner;
  if (owner.Get() == nullptr) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, owner.Get(), FALSE};
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ,
                                    &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (!MakeOwnerOnly(handle)) {
    CloseHandle(handle);
    return false;
  }
  // The runtime's stream takes the handle over and closes it with itself.
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return false;
  }
  file_ = _fdopen(fd, "wb");
  if (file_ == nullptr) _close(fd);
  return file_ != nullptr;
}

void RadioLogFile::RadioPacket(const RadioLogPacket& packet) {
  if (file_ == nullptr) return;
  const std::string_view line = formatter_.Format(packet);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  // The system's runtime knows no line buffering: each line goes out itself.
  std::fflush(file_);
}

}  // namespace zk
