#pragma once

#include <filesystem>

#include "platform/paths.h"
#include "radio/hid_transport.h"
#include "radio/radio_packet_log.h"

namespace zk {

// The simulator in its window until the user closes it; returns the exit status.
int RunWindow(const Paths& paths, const std::filesystem::path& programFolder, HidTransport* radio,
              RadioPacketLog* radioLog);

}  // namespace zk
