#pragma once

#include <cstdio>
#include <filesystem>

#include "radio/radio_packet_log.h"

namespace zk {

// The radio log on disk: one line per packet, as RadioLogFormatter writes
// it, in a file only its owner may read. Each line is on disk once the
// packet has passed, so the log can be followed while the simulator runs.
class RadioLogFile final : public RadioPacketLog {
 public:
  RadioLogFile() = default;
  RadioLogFile(const RadioLogFile&) = delete;
  RadioLogFile& operator=(const RadioLogFile&) = delete;
  ~RadioLogFile() override;

  // Creates the file, or empties one that exists, and makes it owner-only.
  // False when it cannot be written.
  bool Open(const std::filesystem::path& path);
  void RadioPacket(const RadioLogPacket& packet) override;

 private:
  std::FILE* file_ = nullptr;
  RadioLogFormatter formatter_;
};

}  // namespace zk
