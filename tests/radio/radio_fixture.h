#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_timers.h"
#include "radio/radio_link.h"
#include "support/fakes.h"
#include "virtual/virtual_air.h"
#include "virtual/virtual_di1.h"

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

// A product on the air: keeps what it hears and can acknowledge it.
class TestProduct final : public AirRadio {
 public:
  TestProduct(VirtualAir& air, std::uint32_t address) : air_(air), address_(address) {
    air_.Attach(*this);
  }
  ~TestProduct() override { air_.Detach(*this); }
  std::uint32_t AirAddress() const override { return address_; }
  std::uint8_t AirChannel() const override { return channel; }
  void AirReceive(const AirPacket& packet) override {
    heard.push_back(packet);
    if (!acknowledge || packet.length == 0) return;
    AirPacket reply;
    reply.source = address_;
    reply.destination = packet.source;
    reply.sequence = packet.sequence;
    reply.channel = channel;
    reply.length = 2;
    reply.payload[0] = 1;
    reply.payload[1] = packet.payload[0];
    air_.Transmit(*this, reply);
  }
  // Sends a packet of its own to `destination`.
  void Send(std::uint32_t destination, std::uint8_t sequence, std::vector<std::uint8_t> payload) {
    AirPacket packet;
    packet.source = address_;
    packet.destination = destination;
    packet.sequence = sequence;
    packet.channel = channel;
    packet.length = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), packet.payload.begin());
    air_.Transmit(*this, packet);
  }

  std::uint8_t channel = ControllerChannel;
  bool acknowledge = false;
  std::vector<AirPacket> heard;

 private:
  VirtualAir& air_;
  std::uint32_t address_;
};

class TraceLog final : public RfTraceSink {
 public:
  void RfTraceLine(const char* line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// A controller's radio on a virtual DI-1 over a virtual air, run pass by
// pass on the controller clock as the main loop runs it in system mode 2.
struct RadioBench {
  explicit RadioBench(std::uint64_t seed = 1) : RadioBench(client, seed) {}
  // The engine talks to `radioClient` instead of the recording client.
  explicit RadioBench(RadioClient& radioClient, std::uint64_t seed = 1)
      : air(seed), link(di1, host, radioClient, timers) {
    timers.Reset();
    link.Start();
  }

  void Pass() {
    const std::uint32_t elapsed = clock.TimeBase();
    timers.Advance(elapsed);
    air.Advance(elapsed);
    link.usb.UsbReadData(clock.Milliseconds());
    link.engine.RfConstantUpdatePoll();
    link.engine.RfEnginePoll();
  }
  void RunMs(std::uint64_t ms) {
    const std::uint64_t end = clock.Milliseconds() + ms;
    while (clock.Milliseconds() < end) Pass();
  }
  int Queue(std::uint32_t address, std::uint8_t command, std::vector<std::uint8_t> data = {},
            std::uint8_t kind = kRfLocomotive, std::uint8_t route = 0) {
    return link.engine.RfQueueCommand(address, command, data, false, false, 0, kind, 0, 0, route);
  }

  FakeHost host;
  RecordingClient client;
  SoftTimers timers;
  ControllerClock clock;
  VirtualAir air;
  VirtualDi1 di1{kControllerIdentity, &air};
  RadioLink link;
};

}  // namespace zk::test
