/*
 * Tests drive the simulated radio interface with 65-byte reports, as the PC side does. A write
 * carries a command type in byte 1 and its arguments from byte 2, and a read returns the answer
 * that command left. The cases cover opening, reading the identity from memory, and building an
 * outgoing packet from a final report and continuation reports. They also cover serving queued
 * received packets, the queue limit, and reports the device ignores.
 */
#include "virtual/virtual_di1.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/di1_fault_switches.h"

namespace zk::test {
namespace {

using Report = std::array<std::uint8_t, 65>;

// Byte 0 stays zero and the arguments start at byte 2, with the rest zero-filled. So Out(0x02,
// {5}) holds 2 at index 1 and 5 at index 2.
Report Out(std::uint8_t type, std::vector<std::uint8_t> bytes = {}) {
  Report r{};
  r[1] = type;
  std::copy(bytes.begin(), bytes.end(), r.begin() + 2);
  return r;
}

// Writes a report and reads the answer, as the PC does.
Report Exchange(VirtualDi1& d, const Report& out) {
  EXPECT_EQ(d.Write(out, 500), 65);
  Report in{};
  EXPECT_EQ(d.Read(in, 500), 65);
  return in;
}

TEST(VirtualDi1, OpensOnlyWithItsIdsWhilePluggedIn) {
  VirtualDi1 d(1);
  Di1FaultSwitches faults;
  d.SetFaults(&faults);
  // Only the id pair 0x04D8/0xF321 opens, and only while the plugged switch is on.
  EXPECT_FALSE(d.Open(0x04D8, 0x0001));
  faults.plugged = false;
  EXPECT_FALSE(d.Open(0x04D8, 0xF321));
  faults.plugged = true;
  EXPECT_TRUE(d.Open(0x04D8, 0xF321));
  Report in{};
  EXPECT_EQ(d.Read(in, 500), 0);  // nothing asked, nothing to read
  d.Close();
  // Once closed, a write returns -1 instead of a byte count.
  EXPECT_EQ(d.Write(Out(0x02, {5}), 200), -1);
}

TEST(VirtualDi1, MemoryHoldsTheIdentity) {
  VirtualDi1 d(0x44332211);
  ASSERT_TRUE(d.Open(0x04D8, 0xF321));
  for (std::uint8_t j = 0; j < 4; ++j) {
    const Report in = Exchange(d, Out(0x10, {static_cast<std::uint8_t>(0xE0 + j), 0x1F}));
    EXPECT_EQ(in[0], 0);
    // The identity is stored low byte first from address 0xE0, so 0x44332211 reads back 0x11,
    // 0x22, 0x33 and 0x44 for j = 0..3.
    EXPECT_EQ(in[1], 0x11 * (j + 1));
  }
}

TEST(VirtualDi1, AssemblesContinuationsIntoOnePacketOnItsChannel) {
  VirtualAir air;
  VirtualDi1 d(1, &air);
  ASSERT_TRUE(d.Open(0x04D8, 0xF321));
  d.Write(Out(0x03, {0x78, 0x56, 0x34, 0x12}), 200);
  d.Write(Out(0x02, {13}), 200);
  std::vector<std::uint8_t> payload(128);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
  std::vector<std::uint8_t> second{119};
  second.insert(second.end(), payload.begin() + 119, payload.end());
  std::vector<std::uint8_t> first{57};
  first.insert(first.end(), payload.begin() + 57, payload.begin() + 119);
  // The final report carries the length, the destination (low byte first), the sequence and
  // payload bytes 0..56. A continuation carries an offset, then up to 62 bytes, so offset 57
  // covers bytes 57..118 and offset 119 the rest. They are written here in reverse order, which
  // the device accepts.
  std::vector<std::uint8_t> last{128, 0xEF, 0xBE, 0xAD, 0xDE, 9};
  last.insert(last.end(), payload.begin(), payload.begin() + 57);
  d.Write(Out(0x04, second), 200);
  d.Write(Out(0x04, first), 200);
  d.Write(Out(0x05, last), 200);
  EXPECT_EQ(d.transmitted, 1u);
  const AirPacket& sent = d.lastTransmitted;
  EXPECT_EQ(sent.source, 0x12345678u);
  EXPECT_EQ(sent.destination, 0xDEADBEEFu);
  EXPECT_EQ(sent.sequence, 9);
  EXPECT_EQ(sent.channel, 13);
  EXPECT_EQ(std::vector<std::uint8_t>(sent.payload.begin(), sent.payload.end()), payload);
  // The next packet starts from a clean buffer.
  d.Write(Out(0x05, {70, 1, 0, 0, 0, 1}), 200);
  // This 70-byte packet gets payload only from its final report. Byte 60 had been set by the
  // previous packet's continuation, so reading 0 shows the buffer was cleared.
  EXPECT_EQ(d.lastTransmitted.payload[60], 0);
}

TEST(VirtualDi1, ServesEachReceivedPacketOnceAtTheThreeOffsets) {
  VirtualDi1 d(1);
  ASSERT_TRUE(d.Open(0x04D8, 0xF321));
  std::vector<std::uint8_t> payload(122);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
  ASSERT_TRUE(d.QueueReceived(0x0A0B0C0D, 4, payload));
  ASSERT_TRUE(d.QueueReceived(5, 5, std::vector<std::uint8_t>{3}));

  // Packet bytes: [source 4][sequence][payload].
  Report in = Exchange(d, Out(0x06, {0}));
  // Byte 1 is the payload length, and from byte 2 on the reply holds packet bytes.
  EXPECT_EQ(in[1], 122);
  EXPECT_EQ(in[2], 0x0D);
  EXPECT_EQ(in[6], 4);
  EXPECT_EQ(in[7], 1);    // payload byte 0
  EXPECT_EQ(in[64], 58);  // packet byte 62 = payload byte 57
  in = Exchange(d, Out(0x06, {57}));
  EXPECT_EQ(in[1], 122);
  EXPECT_EQ(in[2], 59);  // packet byte 63
  in = Exchange(d, Out(0x06, {121}));
  EXPECT_EQ(in[2], 118);  // packet byte 122
  EXPECT_EQ(in[6], 122);  // packet byte 126 = payload byte 121, the last
  EXPECT_EQ(in[7], 0);

  in = Exchange(d, Out(0x06, {0}));
  // After the read at offset 121, a request at offset 0 returns the second packet: length 1, with
  // its payload byte 3 at index 7.
  EXPECT_EQ(in[1], 1);
  EXPECT_EQ(in[7], 3);
  in = Exchange(d, Out(0x06, {0}));
  // A length of zero means no packet is queued.
  EXPECT_EQ(in[1], 0);
}

TEST(VirtualDi1, QueueOverflowLosesNewPackets) {
  VirtualDi1 d(1);
  for (std::size_t i = 0; i < VirtualDi1::kQueueDepth; ++i) {
    EXPECT_TRUE(d.QueueReceived(1, static_cast<std::uint8_t>(i), std::vector<std::uint8_t>{1}));
  }
  // A full queue refuses another packet, and its count stays at kQueueDepth.
  EXPECT_FALSE(d.QueueReceived(1, 99, std::vector<std::uint8_t>{1}));
  EXPECT_EQ(d.QueuedPackets(), VirtualDi1::kQueueDepth);
}

TEST(VirtualDi1, OddReportsAreHarmless) {
  VirtualDi1 d(1);
  ASSERT_TRUE(d.Open(0x04D8, 0xF321));
  // A write returns the size it was given, even for a 1-byte report that carries no command.
  EXPECT_EQ(d.Write(std::array<std::uint8_t, 1>{0}, 200), 1);
  EXPECT_EQ(d.Write(Out(0x04, {200}), 200), 65);  // offset past the packet
  EXPECT_EQ(d.Write(Out(0x05, {200}), 200), 65);  // length past the packet: not sent
  EXPECT_EQ(d.transmitted, 0u);
  EXPECT_EQ(d.Write(Out(0x77), 200), 65);
  Report in{};
  // None of these writes left an answer, so there is nothing to read.
  EXPECT_EQ(d.Read(in, 500), 0);
}

}  // namespace
}  // namespace zk::test
