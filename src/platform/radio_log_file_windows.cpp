#include "platform/radio_log_file.h"

namespace zk {

RadioLogFile::~RadioLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

// The file takes the access rights of its folder, the user's own where the
// user puts it.
bool RadioLogFile::Open(const std::filesystem::path& path) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = _wfopen(path.c_str(), L"wb");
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
