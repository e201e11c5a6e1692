// Datagrams into a simulator's --air DI-1 from the hub's port and any other
// sender, between the reports its controller writes and reads. Only whole
// packets from the hub for the DI-1's address and channel reach its queue.
#include <array>
#include <cstddef>
#include <cstdint>

#include "air_datagrams.h"
#include "radio/di1_reports.h"
#include "virtual/air_client.h"

namespace {

constexpr std::uint16_t kHubPort = 5000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024) return 0;
  zk::fuzz::Bytes bytes({data, size});
  zk::fuzz::FuzzedSocket socket;
  std::uint64_t now = 0;
  zk::AirClient client(socket, kHubPort, [&now] { return now; });
  if (!client.Open(0x04D8, 0xF321)) __builtin_trap();
  std::array<std::uint8_t, 65> report{};
  while (!bytes.Empty()) {
    // Senders next to the hub's port: the first of them is the hub.
    socket.incoming.push_back(zk::fuzz::NextDatagram(bytes, kHubPort));
    if (client.Identity() == 0) client.Attach(0);
    // The controller's next report: a read of what came, or one the fuzzer writes.
    const std::uint8_t choice = bytes.Next();
    report = {};
    if ((choice & 1) != 0) {
      for (std::size_t i = 1; i < report.size(); ++i) report[i] = bytes.Next();
    } else {
      report[1] = zk::di1::kReadReceived;
      report[2] = static_cast<std::uint8_t>(choice & 0x80 ? 57 : 0);
    }
    client.Write(report, 200);
    client.Read(report, 500);
    if (client.Di1().QueuedPackets() > zk::VirtualDi1::kQueueDepth) __builtin_trap();
    now += choice >> 4;
  }
  return 0;
}
