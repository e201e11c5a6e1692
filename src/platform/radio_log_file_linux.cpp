#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/radio_log_file.h"

namespace zk {

RadioLogFile::~RadioLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RadioLogFile::Open(const std::filesystem::path& path) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // An existing file keeps its mode through O_CREAT; the log holds what the
  // layout says, so nobody else may read it.
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return false;
  }
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    ::close(fd);
    return false;
  }
  std::setvbuf(file_, nullptr, _IOLBF, 0);
  return true;
}

void RadioLogFile::RadioPacket(const RadioLogPacket& packet) {
  if (file_ == nullptr) return;
  const std::string_view line = formatter_.Format(packet);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
}

}  // namespace zk
