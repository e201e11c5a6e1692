/*
 * Tests IncomingCommandTable. Each row ties a command code to a minimum data length and a handler,
 * and a second row for the same code is refused. A command shorter than its row's minimum gets a
 * failure response with reason byte 2 instead of reaching the handler, and a code with no row is
 * ignored without an answer. The second test runs the same check over simulated air through
 * RadioDispatch.
 */
#include "radio/incoming_commands.h"

#include <gtest/gtest.h>

#include "radio/radio_dispatch.h"
#include "radio/rf_commands.h"
#include "radio_fixture.h"

namespace zk::test {
namespace {

constexpr std::uint32_t kPeer = 0x00000404;

// Bound by member pointer and instance through IncomingCommandHandler::Of; it records each command
// it is given.
class CommandLog {
 public:
  void Handle(const RfIncomingCommand& command, RfEngine&) { handled.push_back(command); }
  std::vector<RfIncomingCommand> handled;
};

// Only the header is set; the data bytes are left as they are because the table checks only
// length.
RfIncomingCommand Incoming(std::uint8_t code, std::uint8_t length) {
  RfIncomingCommand command;
  command.address = kPeer;
  command.command = code;
  command.sequence = 77;
  command.type = COMMAND_TO_CONTROLLING_DEVICE;
  command.length = length;
  return command;
}

TEST(IncomingCommandTable, CommandsShorterThanTheirRowAreRefusedWithBadData) {
  CommandLog log;
  IncomingCommandTable table;
  const IncomingCommandHandler handler = IncomingCommandHandler::Of<&CommandLog::Handle>(log);
  ASSERT_TRUE(table.Register({COMMAND_FILE_IO_READ_FILE, 7, handler}));
  ASSERT_TRUE(table.Register({COMMAND_STOP_ALL, 0, handler}));
  // A second row for COMMAND_STOP_ALL is refused even with a different minimum length.
  EXPECT_FALSE(table.Register({COMMAND_STOP_ALL, 1, handler}));

  struct Case {
    std::uint8_t code;
    std::uint8_t length;
    bool handled;
    bool refused;
  };
  // Length 6 is one below the row's 7 and is refused, while 8 is above it and is handled.
  const std::vector<Case> cases = {
      {COMMAND_FILE_IO_READ_FILE, 0, false, true},
      {COMMAND_FILE_IO_READ_FILE, 6, false, true},
      {COMMAND_FILE_IO_READ_FILE, 7, true, false},
      {COMMAND_FILE_IO_READ_FILE, 8, true, false},
      {COMMAND_STOP_ALL, 0, true, false},
      {COMMAND_SEARCH_FOR_NEW_PRODUCT, 0, false, false},  // no row: ignored, no answer
      {COMMAND_SEARCH_FOR_NEW_PRODUCT, 13, false, false},
  };
  for (const Case& c : cases) {
    // A fresh bench per case starts with no pending response, and the log is cleared for the same
    // reason.
    RadioBench b;
    log.handled.clear();
    table.Handle(Incoming(c.code, c.length), b.link.Engine);
    const std::string what = std::to_string(c.code) + " with " + std::to_string(c.length);
    EXPECT_EQ(log.handled.size(), c.handled ? 1u : 0u) << what;
    const RfPendingResponse& response = b.link.Engine.PendingResponse();
    // A response is queued only for a refusal; handled and unknown commands leave none.
    ASSERT_EQ(response.pending, c.refused ? 1 : 0) << what;
    if (!c.refused) continue;
    EXPECT_EQ(response.address, kPeer);
    EXPECT_EQ(response.sequence, 77);
    EXPECT_EQ(response.ack, COMMAND_ACKNOWLEDGE_FAIL);
    EXPECT_EQ(response.command, c.code);
    ASSERT_EQ(response.length, 1);
    // The single reason byte is 2.
    EXPECT_EQ(response.data[0], 2);
  }
}

TEST(IncomingCommandTable, ShortCommandOverTheAirGetsItsNak) {
  // Does nothing on address changes; RadioDispatch needs a listener to be built.
  class Silent final : public ControllerAddressListener {
    void ControllerAddressChanged(std::uint32_t) override {}
  } silent;
  RadioDispatch dispatch{silent};
  CommandLog log;
  ASSERT_TRUE(dispatch.Incoming.Register(
      {COMMAND_SET_RF_CHANNEL, 1, IncomingCommandHandler::Of<&CommandLog::Handle>(log)}));
  RadioBench b{dispatch};
  TestProduct peer(b.air, kPeer);

  // Only the command byte is sent, so the data length is 0, below the row's 1.
  peer.Send(kControllerIdentity, 9, {COMMAND_SET_RF_CHANNEL});
  b.RunMs(50);
  EXPECT_TRUE(log.handled.empty());
  ASSERT_EQ(peer.heard.size(), 1u);
  EXPECT_EQ(peer.heard[0].sequence, 9);
  // The over-the-air answer is the failure code, the command and reason 2, carried with the peer's
  // sequence 9.
  EXPECT_EQ(std::vector<std::uint8_t>(peer.heard[0].payload.begin(),
                                      peer.heard[0].payload.begin() + peer.heard[0].length),
            (std::vector<std::uint8_t>{COMMAND_ACKNOWLEDGE_FAIL, COMMAND_SET_RF_CHANNEL, 2}));

  // With one data byte the handler runs, and data[0] is the first byte after the command code,
  // here 14.
  peer.Send(kControllerIdentity, 10, {COMMAND_SET_RF_CHANNEL, 14});
  b.RunMs(50);
  ASSERT_EQ(log.handled.size(), 1u);
  EXPECT_EQ(log.handled[0].sequence, 10);
  EXPECT_EQ(log.handled[0].data[0], 14);
}

}  // namespace
}  // namespace zk::test
