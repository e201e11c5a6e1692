/*
 * Tests the radio log formatter, which turns each packet into one text line of time, TX or RX,
 * source, destination, sequence, length and hex payload. For payloads that can carry a password,
 * the formatter keeps only the leading command bytes and writes "**" after them. The formatter
 * keeps state between lines: a product information answer is written in full only when an earlier
 * line with the same sequence and peer asked for page 0 or 2. The helpers build each record from a
 * direction and a peer, so the controller's own address always fills the other end.
 */
#include "radio/radio_packet_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "radio/rf_command_set.h"

namespace zk::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The controller's own address. Format makes it the source of sent lines and the destination of
// received ones.
constexpr std::uint32_t kOwn = 0x12345678;
constexpr std::uint32_t kPeer = 0x00AB0001;
constexpr std::uint32_t kRepeater = 0x00CC0001;

// One packet as the cases describe it. The peer defaults to kPeer, and the repeater cases override
// it.
struct Line {
  RadioDirection direction;
  std::uint8_t sequence;
  Bytes payload;
  std::uint32_t peer = kPeer;
};

// Builds the record from the line. A sent line goes kOwn -> peer and a received line goes peer ->
// kOwn, so each case gives only the far end.
std::string Format(RadioLogFormatter& formatter, const Line& line, std::uint64_t ms = 0) {
  const bool sent = line.direction == RadioDirection::Sent;
  return std::string(formatter.Format({ms, line.direction, sent ? kOwn : line.peer,
                                       sent ? line.peer : kOwn, line.sequence, line.payload}));
}

// The payload field of the line: everything after its sixth space.
std::string PayloadOf(const std::string& line) {
  // Each find returns the index of the next space, and adding 1 moves past it, so after six rounds
  // `at` is the first payload character.
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) at = line.find(' ', at) + 1;
  return line.substr(at);
}

// `head` is taken by value so it can be extended and returned without touching the caller's
// vector.
Bytes Cat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The command code followed by the encoded data bytes, as they appear on the air.
Bytes Command(std::uint8_t code, const RfCommandData& data) {
  return Cat({code}, Bytes(data.Bytes().begin(), data.Bytes().end()));
}

// The time is decimal, the addresses are eight lowercase hex digits and the length is the payload
// byte count. The payload is lowercase hex with no separators, and an empty payload prints as "-".
TEST(RadioLog, LineHoldsTimeDirectionAddressesSequenceLengthAndPayload) {
  RadioLogFormatter f;
  EXPECT_EQ(Format(f, {RadioDirection::Sent, 7, {COMMAND_PING}}, 25012),
            "25012 TX 12345678 00ab0001 7 1 03");
  EXPECT_EQ(Format(f, {RadioDirection::Received, 255, {1, COMMAND_PING, 0xA0, 0x0F}}, 25020),
            "25020 RX 00ab0001 12345678 255 4 0103a00f");
  EXPECT_EQ(Format(f, {RadioDirection::Received, 0, {}}), "0 RX 00ab0001 12345678 0 0 -");
}

// Each case expects the command bytes that are shown to survive and everything after them to
// become "**". In a repeater forward, the whole forward header stays readable and only the inner
// command's data is hidden.
TEST(RadioLog, NoPasswordIsWritten) {
  const Bytes takeControl = Command(COMMAND_TAKE_CONTROL, TakeControlData(kOwn, "1234"));
  const Bytes password = {'s', 'e', 'c', 'r', 'e', 't', 0};
  struct Case {
    const char* what;
    Line line;
    const char* payload;
  };
  // The hiding depends on the data and not on the command alone. SET_CONFIGURATION with a 2 after
  // its index is hidden, but with 0 it is shown. A file read request is shown and its answer is
  // hidden. A forward whose header cannot be read keeps only its first byte.
  const std::vector<Case> cases = {
      {"take control", {RadioDirection::Sent, 1, takeControl}, "0e**"},
      {"take control through a repeater",
       {RadioDirection::Sent, 2,
        Cat({COMMAND_REPEATER_FORWARD_DATA, 0, 0x01, 0x00, 0xAB, 0x00}, takeControl), kRepeater},
       "10000100ab000e**"},
      {"take control through two repeaters",
       {RadioDirection::Sent, 3,
        Cat({COMMAND_REPEATER_FORWARD_DATA, 1, 0x02, 0, 0xCC, 0, 0x01, 0x00, 0xAB, 0x00},
            takeControl),
        kRepeater},
       "10010200cc000100ab000e**"},
      {"a forward that cannot be read",
       {RadioDirection::Received, 4, {COMMAND_REPEATER_FORWARD_DATA, 7, 'p', 'w'}},
       "10**"},
      {"search heard from another controller",
       {RadioDirection::Received, 5, Cat({COMMAND_SEARCH_FOR_NEW_PRODUCT}, password)},
       "1e**"},
      {"password reset",
       {RadioDirection::Sent, 6, {COMMAND_RESET_PASSWORD, 1, 0x3C, 0x5A}},
       "25**"},
      {"software-update take control",
       {RadioDirection::Sent, 7, Cat({COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE}, password)},
       "2b**"},
      {"password written",
       {RadioDirection::Sent, 8, Cat({COMMAND_SET_CONFIGURATION, 9, 2}, password)},
       "23**"},
      {"name written",
       {RadioDirection::Sent, 9, {COMMAND_SET_CONFIGURATION, 9, 0, 'A', 0}},
       "23090041 00"},
      {"password asked", {RadioDirection::Sent, 10, {COMMAND_GET_CONFIGURATION, 2}}, "22**"},
      {"password answered",
       {RadioDirection::Received, 10, Cat({1, COMMAND_GET_CONFIGURATION, 2}, password)},
       "0122**"},
      {"file read answered",
       {RadioDirection::Received, 11, {1, COMMAND_FILE_IO_READ_FILE, 'Z', 'K'}},
       "0115**"},
      {"file read asked",
       {RadioDirection::Sent, 11, {COMMAND_FILE_IO_READ_FILE, 0, 0, 0, 0, 0, 0, 2}},
       "15000000000000 02"},
  };
  // One formatter serves every case, so any state it keeps carries from case to case. Each case
  // uses its own sequence.
  RadioLogFormatter f;
  for (const Case& c : cases) {
    std::string want = c.payload;
    // The spaces in the expected strings are only there for reading, and the formatter writes
    // none.
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    EXPECT_EQ(PayloadOf(Format(f, c.line)), want) << c.what;
  }
}

// Product information answers are written only when the log saw them asked
// for page 0 or 2; page 1 carries the password.
TEST(RadioLog, InformationAnswersShowOnlyPagesWithoutPassword) {
  // Shared across the cases. Each case's `before` lines are formatted first so the formatter
  // records the requests that the answer is matched against.
  RadioLogFormatter f;
  // The answer data after the marker and the command. `shown` is the full hex of the answer when
  // it is let through.
  const Bytes page = {0x01, 0x00, 0xAB, 0x00, 1};
  const Bytes answer = Cat({1, COMMAND_GET_PRODUCT_INFORMATION}, page);
  const std::string shown = "011f0100ab0001";

  struct Case {
    const char* what;
    std::vector<Line> before;
    Line answer;
    bool shown;
  };
  // An answer is matched to an earlier request by both sequence and peer, in either direction. In
  // the repeater case, the request wrapped in a forward to kRepeater and the answer received from
  // kRepeater still match, because the inner command is read through the forward.
  const std::vector<Case> cases = {
      {"page 0 asked",
       {{RadioDirection::Sent, 20, {COMMAND_GET_PRODUCT_INFORMATION, 0}}},
       {RadioDirection::Received, 20, answer},
       true},
      {"page 2 asked, asked again",
       {{RadioDirection::Sent, 21, {COMMAND_GET_PRODUCT_INFORMATION, 2}},
        {RadioDirection::Sent, 21, {COMMAND_GET_PRODUCT_INFORMATION, 2}}},
       {RadioDirection::Received, 21, answer},
       true},
      {"page 1 asked",
       {{RadioDirection::Sent, 22, {COMMAND_GET_PRODUCT_INFORMATION, 1}}},
       {RadioDirection::Received, 22, answer},
       false},
      {"never asked", {}, {RadioDirection::Received, 23, answer}, false},
      {"asked by another sequence",
       {{RadioDirection::Sent, 24, {COMMAND_GET_PRODUCT_INFORMATION, 0}}},
       {RadioDirection::Received, 25, answer},
       false},
      {"asked of another product",
       {{RadioDirection::Sent, 26, {COMMAND_GET_PRODUCT_INFORMATION, 0}, kRepeater}},
       {RadioDirection::Received, 26, answer},
       false},
      {"this controller asked for page 1",
       {{RadioDirection::Received, 27, {COMMAND_GET_PRODUCT_INFORMATION, 1}}},
       {RadioDirection::Sent, 27, answer},
       false},
      {"this controller asked for page 0",
       {{RadioDirection::Received, 28, {COMMAND_GET_PRODUCT_INFORMATION, 0}}},
       {RadioDirection::Sent, 28, answer},
       true},
      {"page 0 asked through a repeater",
       {{RadioDirection::Sent,
         29,
         {COMMAND_REPEATER_FORWARD_DATA, 0, 0x01, 0x00, 0xAB, 0x00, COMMAND_GET_PRODUCT_INFORMATION,
          0},
         kRepeater}},
       {RadioDirection::Received, 29, answer, kRepeater},
       true},
  };
  for (const Case& c : cases) {
    // The returned text is discarded, since only the formatter's recorded requests matter here.
    for (const Line& line : c.before) Format(f, line);
    // A hidden answer keeps its marker and command bytes, "011f", before the "**".
    EXPECT_EQ(PayloadOf(Format(f, c.answer)), c.shown ? shown : "011f**") << c.what;
  }
}

}  // namespace
}  // namespace zk::test
