// Cost of the radio code in one main-loop pass.
#include <benchmark/benchmark.h>

#include <array>

#include "core/host.h"
#include "core/soft_timers.h"
#include "platform/hid_transport_hidapi.h"
#include "radio/radio_client.h"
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

}  // namespace
