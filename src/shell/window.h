#pragma once

#include <filesystem>

#include "controller/controller.h"
#include "platform/paths.h"
#include "radio/hid_transport.h"
#include "radio/radio_packet_log.h"
#include "shell/host_settings.h"
#include "virtual/virtual_layout.h"

namespace zk {

// How many screen pixels the window gives each of its own, across and down.
inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 4;

// The exit status of a window whose controller did not start: none for
// another copy running, which is no fault of this one.
inline int StartRefusedStatus(StartResult outcome) {
  return outcome == StartResult::kAnotherInstance ? 0 : 2;
}

// The simulator in its window until the user closes it; returns the exit
// status. The window is drawn `zoom` times its size with sharp pixels, and the
// mouse is mapped back exactly; F12 saves a picture of it in the data folder.
// `radio`, `layout`, `radioLog` and `companion` as the Simulator takes them.
// SDL draws the window on Linux, the system's own window on Windows.
int RunWindow(const Paths& paths, const HostSettings& settings,
              const std::filesystem::path& programFolder, HidTransport* radio, int zoom,
              VirtualLayout* layout, RadioPacketLog* radioLog, CompanionPorts companion);

}  // namespace zk
