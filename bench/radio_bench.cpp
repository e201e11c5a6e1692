// Cost of the radio code in one main-loop pass.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <vector>

#include "core/host.h"
#include "core/soft_timers.h"
#include "platform/hid_transport_hidapi.h"
#include "platform/radio_log_file.h"
#include "radio/radio_client.h"
#include "radio/radio_packet_log.h"
#include "radio/rf_commands.h"
#include "virtual/virtual_world.h"

namespace {

class QuietHost final : public zk::Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

// Nothing received, nothing queued: the pass every idle controller runs.
void BM_IdlePassVirtualDi1(benchmark::State& state) {
  QuietHost host;
  zk::RadioClient client;
  zk::VirtualWorld world;
  zk::BareRadioLink& radio = world.AddRadioLink(0x12345678, host, client).Radio;
  for (auto _ : state) radio.Pass();
}
BENCHMARK(BM_IdlePassVirtualDi1);

// Ten commands to a silent product kept in flight, with a constant update.
void BM_BusyPassVirtualDi1(benchmark::State& state) {
  QuietHost host;
  zk::RadioClient client;
  zk::VirtualWorld world;
  zk::BareRadioLink& radio = world.AddRadioLink(0x12345678, host, client).Radio;
  radio.Link.Engine.RfAddConstantUpdate(7, zk::COMMAND_PING, {}, 0, 0, 1, 0);
  const std::array<std::uint8_t, 8> data{};
  for (auto _ : state) {
    while (radio.Link.Engine.NumberOfActiveCommands() < 10) {
      radio.Link.Engine.RfQueueCommand(7, zk::COMMAND_SET_DATA, data, false, false, 0, 1, 0, 0, 0);
    }
    radio.Pass();
  }
}
BENCHMARK(BM_BusyPassVirtualDi1);

// One reconnect attempt through hidapi: a full device enumeration.
void BM_HidapiEnumeration(benchmark::State& state) {
  zk::HidapiTransport transport;
  for (auto _ : state) {
    if (transport.Open(0x04D8, 0xF321)) transport.Close();
  }
}
BENCHMARK(BM_HidapiEnumeration);

// A pass with no DI-1 plugged in: an enumeration at most every 500 ms.
void BM_AbsentPassHidapi(benchmark::State& state) {
  zk::HidapiTransport transport;
  if (transport.Open(0x04D8, 0xF321)) {
    state.SkipWithError("a DI-1 is plugged in");
    return;
  }
  QuietHost host;
  zk::RadioClient client;
  zk::BareRadioLink radio(transport, host, client);
  for (auto _ : state) radio.Pass();
}
BENCHMARK(BM_AbsentPassHidapi);

// One radio-log line for a packet of the largest reply a product sends in
// the normal mode, written out in hex.
void BM_RadioLogLine(benchmark::State& state) {
  std::vector<std::uint8_t> reply(66, 0x5A);
  reply[0] = zk::COMMAND_ACKNOWLEDGE_OK;
  reply[1] = zk::COMMAND_GET_CONFIGURATION;
  reply[2] = 12;
  zk::RadioLogFormatter formatter;
  std::uint64_t ms = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        formatter.Format({++ms, zk::RadioDirection::Received, 0x00AB0001, 0x12345678, 7, reply}));
  }
}
BENCHMARK(BM_RadioLogLine);

// The same line through the log file, which puts each line on disk at once.
void BM_RadioLogFileLine(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "zk_bench_radio.log";
  std::vector<std::uint8_t> reply(66, 0x5A);
  reply[0] = zk::COMMAND_ACKNOWLEDGE_OK;
  reply[1] = zk::COMMAND_GET_CONFIGURATION;
  reply[2] = 12;
  {
    zk::RadioLogFile log;
    if (!log.Open(path)) {
      state.SkipWithError("cannot write the log");
      return;
    }
    std::uint64_t ms = 0;
    for (auto _ : state) {
      log.RadioPacket({++ms, zk::RadioDirection::Received, 0x00AB0001, 0x12345678, 7, reply});
    }
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_RadioLogFileLine);

}  // namespace
