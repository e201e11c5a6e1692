/*
 * Tests a UsbRadioInterface wired to a VirtualDi1, with a fake host and a recording client
 * standing in for the rest of the controller. Faults are injected by flipping Di1FaultSwitches
 * fields. Each test builds a fresh InterfaceBench and calls UsbOpenInterface before anything else.
 * It then drives writes, polled reads or plug changes and checks four things: the device's report
 * log and counters, the host's message boxes and repaints, the client's address list, and the
 * packets handed to the sink. The time passed to UsbReadData is in milliseconds, and it governs
 * when a lost device is looked for again.
 */
#include "radio/usb_radio_interface.h"

#include <gtest/gtest.h>

#include <numeric>

#include "radio_fixture.h"
#include "support/di1_fault_switches.h"

namespace zk::test {
namespace {

// Keeps every packet the interface delivers, in arrival order, so tests can count deliveries as
// well as check contents.
class PacketCatcher final : public RfPacketSink {
 public:
  void RfParseReceivedPacket(const RfReceivedPacket& packet) override { packets.push_back(packet); }
  std::vector<RfReceivedPacket> packets;
};

// The interface alone on a virtual DI-1, without an engine.
struct InterfaceBench {
  // The fault switches and the sink are attached here, before any test opens the device, so the
  // very first enumeration already sees the faults.
  InterfaceBench() {
    di1.SetFaults(&faults);
    Usb.SetPacketSink(&catcher);
  }
  FakeHost host;
  RecordingClient client;
  Di1FaultSwitches faults;
  // The identity this virtual device reports; the open tests expect it to replace any preset
  // controller address.
  VirtualDi1 di1{0xA1B2C3D4};
  // Declared after di1, host and client so those are built first; catcher comes later, but its
  // address is handed over only in the constructor body, once every member exists.
  UsbRadioInterface Usb{di1, host, client};
  PacketCatcher catcher;
};

// Bytes 1, 2, 3 and so on, so any misplaced byte differs from its neighbours. For example,
// Counting(3) is {1, 2, 3}; lengths up to 129 never reach the uint8_t wrap.
std::vector<std::uint8_t> Counting(std::size_t length) {
  std::vector<std::uint8_t> payload(length);
  std::iota(payload.begin(), payload.end(), std::uint8_t{1});
  return payload;
}

// The preset address 4 is overwritten by the identity. The client is told exactly once, and the
// device gets both the address and ControllerChannel; four type 0x10 reports are counted during
// this open.
TEST(UsbOpen, IdentityBecomesTheAddressAndTheInterfaceIsProgrammed) {
  InterfaceBench b;
  b.Usb.SetControllerAddress(4);
  b.Usb.UsbOpenInterface();
  EXPECT_TRUE(b.Usb.RadioInterfacePresent());
  EXPECT_EQ(b.Usb.ControllerAddress(), 0xA1B2C3D4u);
  EXPECT_EQ(b.client.addresses, std::vector<std::uint32_t>{0xA1B2C3D4u});
  EXPECT_EQ(b.di1.RadioAddress(), 0xA1B2C3D4u);
  EXPECT_EQ(b.di1.Channel(), ControllerChannel);
  EXPECT_EQ(b.di1.reportsOfType[0x10], 4);
}

TEST(UsbOpen, NoDeviceKeepsTheAddress) {
  InterfaceBench b;
  b.faults.plugged = false;
  b.Usb.SetControllerAddress(4);
  b.Usb.UsbOpenInterface();
  EXPECT_FALSE(b.Usb.RadioInterfacePresent());
  EXPECT_EQ(b.Usb.ControllerAddress(), 4u);
  EXPECT_TRUE(b.client.addresses.empty());
}

// With failReadAfter at 1, one read succeeds and the next fails. The open must then give up
// without adopting a partial identity and must release its handle.
TEST(UsbOpen, FailedIdentityReadKeepsTheAddressAndClosesTheDevice) {
  InterfaceBench b;
  b.faults.failReadAfter = 1;  // the second identity byte never comes
  b.Usb.SetControllerAddress(4);
  b.Usb.UsbOpenInterface();
  EXPECT_FALSE(b.Usb.RadioInterfacePresent());
  EXPECT_EQ(b.Usb.ControllerAddress(), 4u);
  EXPECT_EQ(b.di1.liveHandles, 0);
}

// Each pass sets either the input or the output length switch to 4096. Refusal must come before
// any type 0x10 report is sent.
TEST(UsbOpen, DeviceClaimingHugeReportsIsRefused) {
  for (const bool input : {true, false}) {
    InterfaceBench b;
    (input ? b.faults.inputLength : b.faults.outputLength) = 4096;
    b.Usb.UsbOpenInterface();
    EXPECT_FALSE(b.Usb.RadioInterfacePresent());
    EXPECT_EQ(b.di1.liveHandles, 0);
    EXPECT_EQ(b.di1.reportsOfType[0x10], 0);
  }
}

TEST(UsbOpen, ShortReportsCountAsFailures) {
  InterfaceBench b;
  b.faults.shortReads = true;
  b.Usb.SetControllerAddress(4);
  b.Usb.UsbOpenInterface();
  EXPECT_FALSE(b.Usb.RadioInterfacePresent());
  EXPECT_EQ(b.Usb.ControllerAddress(), 4u);
}

// liveHandles is checked after every pass, so a handle may not even outlive a single poll. For
// example, if the clock reads 25,000 ms, opens must fall between 50 and 52.
TEST(UsbOpen, SilentDeviceNeverLeaksHandlesAndIsEnumeratedRarely) {
  InterfaceBench b;
  b.faults.silent = true;
  b.Usb.UsbOpenInterface();
  ControllerClock clock;
  for (int pass = 0; pass < 10000; ++pass) {
    clock.TimeBase();
    b.Usb.UsbReadData(clock.Milliseconds());
    ASSERT_LE(b.di1.liveHandles, 0);
  }
  EXPECT_FALSE(b.Usb.RadioInterfacePresent());
  // 10,000 passes are about 25 s: one enumeration per 500 ms, not per pass.
  EXPECT_LE(b.di1.opens, 1 + static_cast<int>(clock.Milliseconds() / 500) + 1);
  EXPECT_GE(b.di1.opens, static_cast<int>(clock.Milliseconds() / 500));
}

// One transmitted packet: reports in order, and where the payload lands.
TEST(UsbWriteData, ReportCountsAndPlacement) {
  // One payload length and the report types expected for it, in send order.
  struct Case {
    std::size_t length;
    std::vector<std::uint8_t> types;
  };
  // The type 0x05 report holds 57 payload bytes, the continuation starting at 57 holds up to 62,
  // and the one starting at 119 holds up to 9. That makes 57 and 119 the last lengths that fit in
  // one and two reports.
  const std::vector<Case> cases = {
      {0, {0x05}},
      {57, {0x05}},
      {58, {0x04, 0x05}},
      {119, {0x04, 0x05}},
      {120, {0x04, 0x04, 0x05}},
      {128, {0x04, 0x04, 0x05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    InterfaceBench b;
    b.Usb.UsbOpenInterface();
    // Reset so that only reports from this write are counted, not those sent while opening.
    b.di1.logCount = 0;
    const std::vector<std::uint8_t> payload = Counting(c.length);
    b.Usb.UsbWriteData(0x01020304, 77, payload);

    ASSERT_EQ(b.di1.logCount, c.types.size());
    // Rebuilt from the reports alone, then compared with what was asked to be sent.
    std::vector<std::uint8_t> sentPayload(c.length, 0);
    for (std::size_t r = 0; r < c.types.size(); ++r) {
      const auto& report = b.di1.log[r];
      EXPECT_EQ(report[0], 0);
      EXPECT_EQ(report[1], c.types[r]);
      std::size_t first = 0;
      std::size_t count = 0;
      std::size_t at = 0;
      if (report[1] == 0x04) {
        first = report[2];
        // Continuations go out highest offset first and the 0x05 report last. For length 120:
        // offset 119 carries 1 byte, offset 57 carries 62, and the 0x05 report carries bytes
        // 0..56.
        EXPECT_EQ(first, c.types.size() - r == 3 ? 119u : 57u);
        count = std::min<std::size_t>(c.length, first == 57 ? 119 : 128) - first;
        at = 3;
      } else {
        EXPECT_EQ(report[2], c.length);
        // The address is sent least significant byte first in bytes 3..6 and the sequence in byte
        // 7, so payload starts at 8 and 8 + 57 fills the 65-byte report.
        EXPECT_EQ(report[3] | report[4] << 8 | report[5] << 16 | report[6] << 24, 0x01020304);
        EXPECT_EQ(report[7], 77);
        count = std::min<std::size_t>(c.length, 57);
        at = 8;
      }
      for (std::size_t i = 0; i < count; ++i) sentPayload[first + i] = report[at + i];
      // Nothing but payload: the rest of the report is zero.
      for (std::size_t i = at + count; i < 65; ++i) EXPECT_EQ(report[i], 0) << "byte " << i;
    }
    EXPECT_EQ(sentPayload, payload);
    // The device's own reassembly of the packet must agree too.
    EXPECT_EQ(b.di1.lastTransmitted.length, c.length);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), b.di1.lastTransmitted.payload.begin()));
  }
}

// 129 is one past the longest case above, which was 128. Nothing may reach the device, and exactly
// one message box appears.
TEST(UsbWriteData, TooLongPacketShowsTheMessageAndSendsNothing) {
  InterfaceBench b;
  b.Usb.UsbOpenInterface();
  const int before = b.di1.reportsOfType[0x05];
  b.Usb.UsbWriteData(1, 1, Counting(129));
  EXPECT_EQ(b.di1.reportsOfType[0x05], before);
  EXPECT_EQ(b.di1.reportsOfType[0x04], 0);
  ASSERT_EQ(b.host.boxes.size(), 1u);
  EXPECT_EQ(b.host.boxes[0].caption, "Message");
  EXPECT_EQ(b.host.boxes[0].text, "RF Transmit Data too long.");
}

// Lengths up to 57 take one type 0x06 read, up to 121 take two, and 122 or more take three.
TEST(UsbReadData, ReadCountsAndReassembly) {
  struct Case {
    std::size_t length;
    int reads;
  };
  for (const Case c :
       {Case{1, 1}, Case{57, 1}, Case{58, 2}, Case{121, 2}, Case{122, 3}, Case{128, 3}}) {
    SCOPED_TRACE(c.length);
    InterfaceBench b;
    b.Usb.UsbOpenInterface();
    const std::vector<std::uint8_t> payload = Counting(c.length);
    ASSERT_TRUE(b.di1.QueueReceived(0xCAFEF00D, 9, payload));
    b.Usb.UsbReadData(0);
    EXPECT_EQ(b.di1.reportsOfType[0x06], c.reads);
    ASSERT_EQ(b.catcher.packets.size(), 1u);
    const RfReceivedPacket& got = b.catcher.packets[0];
    EXPECT_EQ(got.source, 0xCAFEF00Du);
    EXPECT_EQ(got.sequence, 9);
    EXPECT_EQ(got.length, c.length);
    // The reads reach packet byte 127, payload byte 122; later bytes are 0.
    for (std::size_t i = 0; i < got.payload.size(); ++i) {
      // For length 128, payload bytes 123..127 are expected to be 0, not 124..128, because the
      // reads stop at payload byte 122.
      const std::uint8_t expected = i < c.length && i <= 122 ? payload[i] : 0;
      ASSERT_EQ(got.payload[i], expected) << "payload byte " << i;
    }
    // Served once: the next poll finds nothing.
    b.Usb.UsbReadData(0);
    EXPECT_EQ(b.catcher.packets.size(), 1u);
  }
}

TEST(UsbReadData, UnplugClosesOnceRepaintsOnceAndReconnects) {
  InterfaceBench b;
  b.Usb.UsbOpenInterface();
  // The first poll after opening shows the interface and repaints once.
  b.Usb.UsbReadData(0);
  EXPECT_TRUE(b.Usb.RadioInterfaceShown());
  EXPECT_EQ(b.host.repaints, 1);

  // Unplugging makes the next write fail; that failure is recorded as the first noted one.
  b.faults.plugged = false;
  b.Usb.UsbWriteData(5, 1, Counting(3));
  EXPECT_FALSE(b.Usb.RadioInterfacePresent());
  EXPECT_STREQ(b.Usb.FailureNoted(), "UsbWriteData() failed");
  // The following poll closes the handle and repaints once to show it missing. The poll at 20
  // after it must not repaint again.
  b.Usb.UsbReadData(10);
  EXPECT_FALSE(b.Usb.RadioInterfaceShown());
  EXPECT_EQ(b.host.repaints, 2);
  EXPECT_EQ(b.di1.liveHandles, 0);
  b.Usb.UsbReadData(20);
  EXPECT_EQ(b.host.repaints, 2);

  // Plugged in again: found at the next enumeration, at most 500 ms later.
  b.faults.plugged = true;
  // At 400 the device is plugged in but not yet looked for; by 510 it has been found and shown.
  b.Usb.UsbReadData(400);
  EXPECT_FALSE(b.Usb.RadioInterfacePresent());
  b.Usb.UsbReadData(510);
  EXPECT_TRUE(b.Usb.RadioInterfacePresent());
  EXPECT_TRUE(b.Usb.RadioInterfaceShown());
  EXPECT_EQ(b.host.repaints, 3);
  // Only the first failure of the run is noted.
  EXPECT_STREQ(b.Usb.FailureNoted(), "UsbWriteData() failed");
}

// While writes stall, every UsbSendReport returns false. The read at 0 then drops the interface,
// and since nothing was noted before on this bench, its failure is the one kept. Clearing the
// stall lets the poll at 600 reconnect.
TEST(UsbReadData, StalledWritesFailEverySendUntilTheDeviceCompletes) {
  InterfaceBench b;
  b.Usb.UsbOpenInterface();
  b.faults.stallWrites = true;
  const std::array<std::uint8_t, 63> payload{};
  EXPECT_FALSE(b.Usb.UsbSendReport(0x02, payload));
  EXPECT_FALSE(b.Usb.UsbSendReport(0x02, payload));
  b.Usb.UsbReadData(0);
  EXPECT_FALSE(b.Usb.RadioInterfacePresent());
  EXPECT_STREQ(b.Usb.FailureNoted(), "UsbReadData() failed");
  b.faults.stallWrites = false;
  b.Usb.UsbReadData(600);
  EXPECT_TRUE(b.Usb.RadioInterfacePresent());
}

TEST(UsbReadData, FailedContinuationReadDiscardsThePacket) {
  InterfaceBench b;
  b.Usb.UsbOpenInterface();
  ASSERT_TRUE(b.di1.QueueReceived(1, 1, Counting(100)));
  // Offset by the type 0x10 reports already made while opening. A 100-byte packet needs two reads,
  // so only the second fails.
  b.faults.failReadAfter = b.di1.reportsOfType[0x10] + 1;  // the offset-0 read only
  b.Usb.UsbReadData(0);
  // A packet whose continuation read fails is not delivered at all; the interface is dropped as
  // well.
  EXPECT_TRUE(b.catcher.packets.empty());
  EXPECT_FALSE(b.Usb.RadioInterfacePresent());
}

// The device comes back with a new identity, yet the address from the first open stays. The client
// is still told only once.
TEST(UsbReadData, ReconnectKeepsTheAddressSetAtStartWhateverTheIdentity) {
  InterfaceBench b;
  b.Usb.UsbOpenInterface();
  b.faults.plugged = false;
  b.Usb.UsbReadData(0);
  b.di1.SetIdentity(0x0BADBEEF);
  b.faults.plugged = true;
  b.Usb.UsbReadData(1000);
  ASSERT_TRUE(b.Usb.RadioInterfacePresent());
  EXPECT_EQ(b.Usb.ControllerAddress(), 0xA1B2C3D4u);
  EXPECT_EQ(b.di1.RadioAddress(), 0xA1B2C3D4u);
  EXPECT_EQ(b.client.addresses, std::vector<std::uint32_t>{0xA1B2C3D4u});
}

// When the start found no device, the first device found later supplies the address and the client
// is told then.
TEST(UsbReadData, InterfaceFirstFoundDuringTheRunGivesItsIdentity) {
  InterfaceBench b;
  b.faults.plugged = false;
  b.Usb.SetControllerAddress(4);
  b.Usb.UsbOpenInterface();
  b.faults.plugged = true;
  b.Usb.UsbReadData(1000);
  ASSERT_TRUE(b.Usb.RadioInterfacePresent());
  EXPECT_EQ(b.Usb.ControllerAddress(), 0xA1B2C3D4u);
  EXPECT_EQ(b.di1.RadioAddress(), 0xA1B2C3D4u);
  EXPECT_EQ(b.client.addresses, std::vector<std::uint32_t>{0xA1B2C3D4u});
}

}  // namespace
}  // namespace zk::test
