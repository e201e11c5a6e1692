// Datagrams into a layout's hub from any sender: attaches, packets for the
// products and the other DI-1s, detaches and noise, with the layout's time
// moving on between them. The hub drops what is not whole and never faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "air_datagrams.h"
#include "virtual/air_hub.h"
#include "virtual/layout_file.h"

namespace {

// A locomotive, a repeater and a power supply, one locomotive out of the
// first DI-1's range, and some loss and delay.
constexpr const char* kLayout = R"({
  "air": {"lossPercent": 5, "duplicatePercent": 5, "maxDelayMs": 20,
          "outOfRange": [["0x00D10001", "0x00AB0002"]]},
  "products": [
    {"kind": 1, "model": "VD-3S", "address": "0x00AB0001", "name": "Near"},
    {"kind": 1, "model": "VD-2", "address": "0x00AB0002", "name": "Far"},
    {"kind": 4, "model": "RPT-1", "address": "0x00EE0001", "name": "Repeater", "capabilities": 3},
    {"kind": 2, "model": "EBX-75", "address": "0x00AB0101", "name": "Power"}]})";

const zk::LayoutDescription& Layout() {
  static const zk::LayoutDescription layout = [] {
    std::string error;
    auto parsed = zk::ParseLayout(kLayout, "fuzz", error);
    if (!parsed) __builtin_trap();
    return *parsed;
  }();
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024) return 0;
  zk::fuzz::Bytes bytes({data, size});
  zk::fuzz::FuzzedSocket socket;
  zk::AirHub hub(Layout(), socket);
  std::uint64_t now = 0;
  while (!bytes.Empty()) {
    socket.incoming.push_back(zk::fuzz::NextDatagram(bytes, 6000));
    hub.Receive(0);
    now += bytes.Next() % 64;
    hub.AdvanceTo(now);
    if (hub.Clients() > zk::AirHub::kMaxClients) __builtin_trap();
  }
  hub.AdvanceTo(now + zk::AirHub::kSilenceMs + 10);
  if (hub.Clients() != 0) __builtin_trap();
  return 0;
}
