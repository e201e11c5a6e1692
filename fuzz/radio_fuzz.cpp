// Random input reports through UsbReadData into the RF engine, and random
// report sequences into the virtual DI-1.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/host.h"
#include "core/soft_timers.h"
#include "radio/radio_link.h"
#include "radio/rf_commands.h"
#include "virtual/virtual_di1.h"

namespace {

// Fill takes one input byte per output byte, padding with 0 once the input ends.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  bool Empty() const { return at_ >= data_.size(); }
  std::uint8_t Next() { return Empty() ? 0 : data_[at_++]; }
  void Fill(std::span<std::uint8_t> out) {
    for (std::uint8_t& b : out) b = Next();
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

class QuietHost final : public zk::Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

// A device whose every input report comes from the fuzzer.
class FuzzedDevice final : public zk::HidTransport {
 public:
  // Shares the Bytes with the op loop, so whatever the device reads or writes consumes the same
  // stream the operations come from.
  explicit FuzzedDevice(Bytes& bytes) : bytes_(bytes) {}
  // Opening fails once the input is used up.
  bool Open(std::uint16_t, std::uint16_t) override { return !bytes_.Empty(); }
  void Close() override {}
  std::size_t InputReportLength() const override { return 65; }
  std::size_t OutputReportLength() const override { return 65; }
  int Write(std::span<const std::uint8_t> report, int) override {
    // A byte of 0xFF makes the write report that nothing was sent.
    return bytes_.Next() == 0xFF ? 0 : static_cast<int>(report.size());
  }
  int Read(std::span<std::uint8_t> report, int) override {
    // An exhausted input gives a read of 0 bytes; otherwise the whole report comes from the input.
    if (bytes_.Empty()) return 0;
    bytes_.Fill(report);
    return static_cast<int>(report.size());
  }

 private:
  Bytes& bytes_;
};

void FuzzEngine(Bytes& bytes) {
  QuietHost host;
  zk::RadioClient client;
  zk::SoftTimers timers;
  timers.Reset();
  FuzzedDevice device(bytes);
  zk::RadioLink link(device, host, client, timers);
  link.Start();
  // Two repeater addresses plus two zero entries make up the route table.
  const std::array<std::uint32_t, 4> repeaters{0xA0, 0xB0, 0, 0};
  link.Engine.RfBuildRouteTable(repeaters);
  zk::ControllerClock clock;
  std::array<std::uint8_t, 8> data{};
  while (!bytes.Empty()) {
    const std::uint8_t op = bytes.Next();
    // op % 6 picks the call, and bits 0x10, 0x20 and 0x40 of the same byte feed its flags.
    switch (op % 6) {
      case 0:
        // The address runs from 0 to 3, and the data is the first op % 9 zero bytes, 0 to 8 of
        // them.
        link.Engine.RfQueueCommand(bytes.Next() % 4, bytes.Next(), std::span(data).first(op % 9),
                                   op & 0x10, op & 0x20, bytes.Next(), bytes.Next() % 8,
                                   bytes.Next(), bytes.Next() & 1, bytes.Next() % 20);
        break;
      case 1:
        link.Engine.RfAddConstantUpdate(bytes.Next() % 4, zk::COMMAND_PING, {}, 0, 0, 1, 0);
        break;
      case 2:
        link.Engine.RfRemoveConstantUpdatesForAddress(bytes.Next() % 4);
        break;
      case 3:
        // A direct command is queued only when entering direct mode returns 1. It goes to the
        // broadcast address when bit 0x40 is set, and its length is 1 to 7.
        if (link.Engine.RfEnterDirectMode() == 1) {
          link.Engine.RfQueueDirectCommand(op & 0x40 ? zk::kRfBroadcastAddress : 1,
                                           std::span(data).first(1 + op % 7));
        }
        break;
      case 4:
        link.Engine.RfLeaveDirectMode();
        break;
      default:
        link.Engine.SetPendingResponse(2, bytes.Next(), 1, bytes.Next(), std::span(data));
        break;
    }
    // Four service passes follow each operation, and a fatal error ends the input.
    for (int pass = 0; pass < 4; ++pass) {
      timers.Advance(clock.TimeBase());
      link.Usb.UsbReadData(clock.Milliseconds());
      link.Engine.RfConstantUpdatePoll();
      link.Engine.RfEnginePoll();
      if (link.Engine.TakeFatalError() != nullptr) return;
    }
  }
}

// Peer sits on the same air as a second device, while only device is driven.
void FuzzVirtualDi1(Bytes& bytes) {
  zk::VirtualAir air;
  zk::VirtualDi1 device(0x01020304, &air);
  zk::VirtualDi1 peer(0x05060708, &air);
  device.Open(0x04D8, 0xF321);
  std::array<std::uint8_t, 65> report{};
  while (!bytes.Empty()) {
    bytes.Fill(report);
    // The first report byte picks a write length of 1 to 65 and is then cleared before the write.
    const std::size_t length = 1 + report[0] % 65;
    report[0] = 0;
    device.Write(std::span(report).first(length), 200);
    device.Read(report, 500);
    // The received length is byte % 129 % 65. For example, 100 gives 35, 128 gives 63 and 64 gives
    // 64.
    device.QueueReceived(bytes.Next(), bytes.Next(),
                         std::span(report).first(bytes.Next() % 129 % 65));
    air.Advance(1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input returns at once. The low bit of the first byte picks the target, and the
  // remaining bytes become the stream.
  if (size == 0) return 0;
  Bytes bytes(std::span(data + 1, size - 1));
  if (data[0] & 1) {
    FuzzVirtualDi1(bytes);
  } else {
    FuzzEngine(bytes);
  }
  return 0;
}
