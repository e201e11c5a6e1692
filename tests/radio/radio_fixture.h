#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_timers.h"
#include "radio/radio_link.h"
#include "radio/rf_commands.h"
#include "support/fakes.h"
#include "virtual/simulated_product.h"
#include "virtual/virtual_air.h"
#include "virtual/virtual_di1.h"
#include "virtual/virtual_world.h"

namespace zk::test {

inline constexpr std::uint32_t kControllerIdentity = 0x12345678;

// The controller's side of the records the engine keeps routes in, and a
// record of every call the engine made.
class RecordingClient : public RadioClient {
 public:
  void RfDispatchReply(const RfCommandSlot& slot) override { replies.push_back(slot); }
  void RfHandleIncomingCommand(const RfIncomingCommand& command, RfEngine&) override {
    incoming.push_back(command);
  }
  RfRouteBytes RfTargetRoutes(std::uint8_t kind, std::uint8_t productIndex) override {
    switch (kind) {
      case kRfLocomotive: {
        const std::size_t slot = productIndex < 24 ? productIndex : 0;
        return {&lastGoodRoute[slot], &rotation[slot]};
      }
      case kRfAccessory:
        return {&accessoryRoute, nullptr};
      default:
        return {};
    }
  }
  void RfMarkNotResponding(std::uint8_t kind, std::uint32_t address) override {
    notResponding.push_back({kind, address});
  }
  void RfClearPingRegistrations() override { ++pingClears; }
  void ControllerAddressChanged(std::uint32_t address) override { addresses.push_back(address); }

  struct Failure {
    std::uint8_t kind;
    std::uint32_t address;
  };
  std::vector<RfCommandSlot> replies;
  std::vector<RfIncomingCommand> incoming;
  std::vector<Failure> notResponding;
  std::vector<std::uint32_t> addresses;
  std::array<std::uint8_t, 24> lastGoodRoute{};
  std::array<std::uint8_t, 24> rotation{};
  std::uint8_t accessoryRoute = 0;
  int pingClears = 0;
};

// A product on the air that keeps everything it hears and, when asked to,
// acknowledges every command without data.
class TestProduct final : public SimulatedProduct {
 public:
  TestProduct(VirtualAir& air, std::uint32_t address) : SimulatedProduct(air, address) {
    for (int code = COMMAND_TO_CONTROLLING_DEVICE; code < 256; ++code) {
      Handle(static_cast<std::uint8_t>(code), 0,
             [this](const ProductCommand&, ProductReply& reply) {
               if (acknowledge) reply.Ack();
             });
    }
  }
  // Sends a packet of its own to `destination`.
  void Send(std::uint32_t destination, std::uint8_t sequence, std::vector<std::uint8_t> payload) {
    Transmit(destination, sequence, payload);
  }

  bool acknowledge = false;
  std::vector<AirPacket> heard;

 private:
  void Heard(const AirPacket& packet) override { heard.push_back(packet); }
};

class TraceLog final : public RfTraceSink {
 public:
  void RfTraceLine(const char* line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// A controller's radio on a virtual DI-1 in a virtual world, run pass by
// pass on the controller clock as the main loop runs it in system mode 2.
struct RadioBench {
  explicit RadioBench(std::uint64_t seed = 1) : RadioBench(client, seed) {}
  // The engine talks to `radioClient` instead of the recording client.
  explicit RadioBench(RadioClient& radioClient, std::uint64_t seed = 1)
      : world(seed),
        node(world.AddRadioLink(kControllerIdentity, host, radioClient)),
        air(world.Air()),
        di1(node.Di1),
        link(node.Radio.Link),
        clock(node.Radio.Clock) {}

  void Pass() { world.Step(); }
  void RunMs(std::uint64_t ms) { world.RunMs(ms); }
  int Queue(std::uint32_t address, std::uint8_t command, std::vector<std::uint8_t> data = {},
            std::uint8_t kind = kRfLocomotive, std::uint8_t route = 0) {
    return link.Engine.RfQueueCommand(address, command, data, false, false, 0, kind, 0, 0, route);
  }

  FakeHost host;
  RecordingClient client;
  VirtualWorld world;
  WorldRadioLink& node;
  VirtualAir& air;
  VirtualDi1& di1;
  RadioLink& link;
  const ControllerClock& clock;
};

}  // namespace zk::test
