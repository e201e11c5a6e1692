#pragma once

#include <filesystem>

#include "platform/paths.h"
#include "radio/hid_transport.h"
#include "radio/radio_packet_log.h"
#include "virtual/virtual_layout.h"

namespace zk {

// The simulator in its window until the user closes it; returns the exit
// status. `radio`, `layout` and `radioLog` as the Simulator takes them.
int RunWindow(const Paths& paths, const std::filesystem::path& programFolder, HidTransport* radio,
              VirtualLayout* layout, RadioPacketLog* radioLog);

}  // namespace zk
