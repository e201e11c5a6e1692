/*
 * Tests a whole controller answering, over the virtual air, the commands another controller would
 * send it: search, file reads, information pages, channel change and a take-control log. A test
 * peer sends each request with a fresh sequence number, and the controller's reply is picked out
 * of what the peer heard by that number. StartWithRadio must run first, because it sets node_ and
 * c_. RestartWithPassword saves a configuration to storage, removes the controller and starts a
 * new one that reads it back. Radio packets are turned into log text by LogLines, so a test can
 * search what the log would write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "radio/radio_fixture.h"
#include "radio/rf_command_set.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Read in little-endian order as the bytes 0x78, 0x56, 0x34, 0x12, which is how a search answer
// carries this identity as its address.
constexpr std::uint32_t kIdentity = 0x12345678;
constexpr std::uint32_t kPeer = 0x00000404;
constexpr std::uint32_t kLoco = 0x00AB0001;
constexpr const char* kLoadingText = "This controller is being loaded into another controller.";

// Every line the controller's radio log would write.
class LogLines final : public RadioPacketLog {
 public:
  // Keeps each packet as the formatted text a log line would hold, so tests can look for fragments
  // of it after the fact.
  void RadioPacket(const RadioLogPacket& packet) override {
    lines.emplace_back(formatter_.Format(packet));
  }
  std::vector<std::string> lines;

 private:
  RadioLogFormatter formatter_;
};

// A whole controller in a virtual world, and another device on its air that
// sends it commands as another controller would.
class ControllerAsProductTest : public test::ControllerFixture {
 protected:
  void StartWithRadio() {
    // log_ is handed in among the services, so the lines formed from this controller's packets
    // collect in log_.lines.
    node_ = world_.AddController({host_, guard_, storage_, disk_, nullptr, &log_}, kIdentity);
    ASSERT_NE(node_, nullptr);
    c_ = &node_->Controller;
    Run(100);
  }
  // Starts again with `password` saved in the configuration, as the setup
  // page leaves it.
  void RestartWithPassword(const char* password) {
    // The password goes into a copy that is written to storage and saved as an image before the
    // controller is removed, so the controller StartWithRadio builds next finds it at start.
    ControllerConfiguration configuration = c_->Configuration;
    configuration.SetPassword(password, 12);
    WriteStorageFile("ZK-2 Configuration", "Configuration", "2", configuration.bytes);
    ASSERT_TRUE(c_->SaveStorageImage());
    world_.RemoveController(*c_);
    StartWithRadio();
  }
  void ShowPage(PageId page) {
    c_->Pages.RequestedPage = page;
    Run(300);
    ASSERT_EQ(Page(), page);
  }
  // Every device in the world advances together, the peer included, so replies and timers move on
  // with each call.
  void Run(int ms) { world_.RunMs(static_cast<std::uint64_t>(ms)); }

  // Sends `payload` to the controller and returns the payload of its answer,
  // or nothing when it did not answer.
  std::optional<Bytes> Ask(const Bytes& payload) {
    // Clearing heard means only packets sent after this request are looked at. The prefix
    // increment gives each request a new uint8_t sequence, which wraps after 255.
    peer_.heard.clear();
    peer_.Send(kIdentity, ++sequence_, payload);
    // 60 ms is all the time the controller gets to answer; a later reply counts as none.
    Run(60);
    for (const AirPacket& packet : peer_.heard) {
      if (packet.sequence != sequence_) continue;
      // The payload is cut to the packet's length so that an answer compares equal to Ack or Nak
      // byte for byte.
      return Bytes(packet.payload.begin(), packet.payload.begin() + packet.length);
    }
    return std::nullopt;
  }
  static Bytes Ack(std::uint8_t command, const Bytes& data = {}) {
    Bytes reply{COMMAND_ACKNOWLEDGE_OK, command};
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
  }
  static Bytes Nak(std::uint8_t command, std::uint8_t reason) {
    return {COMMAND_ACKNOWLEDGE_FAIL, command, reason};
  }

  // world_ is declared before peer_ because members start in declaration order, and peer_ needs
  // world_.Air() when it is built.
  VirtualWorld world_;
  test::TestProduct peer_{world_.Air(), kPeer};
  LogLines log_;
  WorldController* node_ = nullptr;
  // Starts at 0, so the first request goes out with sequence 1.
  std::uint8_t sequence_ = 0;
};

TEST_F(ControllerAsProductTest, SearchIsAnsweredOnlyOnTheMainPageWithTheRightPassword) {
  StartWithRadio();
  const Bytes address = {0x78, 0x56, 0x34, 0x12};
  struct Case {
    const char* what;
    const char* password;  // the controller's
    PageId page;
    bool suppressFirst;
    Bytes asked;
    bool answered;
  };
  // The cases run in order on one controller. "suppression lasts one search" holds only because
  // the case before it suppressed one search, whose effect is used up by then.
  const std::vector<Case> cases = {
      {"no password, nothing asked", "", kPageMain, false, {}, true},
      {"no password takes any", "", kPageMain, false, {'x', 'y', 0}, true},
      {"another page", "", kPageSetup, false, {}, false},
      {"suppressed", "", kPageMain, true, {}, false},
      {"suppression lasts one search", "", kPageMain, false, {}, true},
      {"right password", "1234", kPageMain, false, {'1', '2', '3', '4', 0}, true},
      {"right password, field cut short", "1234", kPageMain, false, {'1', '2', '3', '4'}, true},
      {"wrong password", "1234", kPageMain, false, {'1', '2', '3', '5', 0}, false},
      {"longer password", "1234", kPageMain, false, {'1', '2', '3', '4', '5', 0}, false},
      {"no password asked", "1234", kPageMain, false, {}, false},
  };
  for (const Case& c : cases) {
    c_->Configuration.SetPassword(c.password, 12);
    ShowPage(c.page);
    if (c.suppressFirst) {
      // The suppress command is itself acknowledged; only the search that follows it goes
      // unanswered.
      ASSERT_EQ(Ask({COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT}),
                Ack(COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT));
    }
    Bytes search = {COMMAND_SEARCH_FOR_NEW_PRODUCT};
    search.insert(search.end(), c.asked.begin(), c.asked.end());
    const std::optional<Bytes> answer = Ask(search);
    // The extra time lets the page change from an answered search take effect before Page() is
    // read.
    Run(200);
    if (!c.answered) {
      EXPECT_FALSE(answer.has_value()) << c.what;
      EXPECT_EQ(Page(), c.page) << c.what;
      continue;
    }
    EXPECT_EQ(answer, Ack(COMMAND_SEARCH_FOR_NEW_PRODUCT, address)) << c.what;
    EXPECT_EQ(Page(), kPageInformation) << c.what;
    EXPECT_STREQ(c_->AllPages.Information.Message(), kLoadingText) << c.what;
    EXPECT_EQ(c_->AllPages.Information.MessageReturnPage, kPageMain) << c.what;
  }
}

TEST_F(ControllerAsProductTest, FileReadsStayInsideTheFile) {
  StartWithRadio();
  // i * 7 wraps modulo 256, so neighbouring bytes differ and a read from the wrong offset would
  // not match.
  Bytes content(300);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  WriteStorageFile("Loading Test", "Data", "1", content);
  const FileSystem& fs = c_->Fs;
  const int index = fs.FsFindFile("Loading Test");
  ASSERT_GE(index, 0);
  const std::uint32_t length = fs.FsFileLength(index);
  auto fileBytes = [&](std::uint32_t offset, std::size_t count) {
    Bytes bytes(count);
    fs.FsReadFile(index, offset, bytes);
    return bytes;
  };
  auto u16 = [](int v) {
    return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  };
  // Request layout: the command, a little-endian 16-bit file index, a little-endian 32-bit offset,
  // then one count byte. read(-1, ...) therefore sends the index as 0xFF, 0xFF.
  auto read = [&](int file, std::uint32_t offset, std::uint8_t count) {
    Bytes request = {COMMAND_FILE_IO_READ_FILE};
    const Bytes at = u16(file);
    request.insert(request.end(), at.begin(), at.end());
    for (int i = 0; i < 4; ++i) request.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
    request.push_back(count);
    return request;
  };
  Bytes size(4);
  PutU32(size, 0, length);
  Bytes id = {COMMAND_FILE_IO_GET_FILE_ID};
  for (const char ch : std::string("Loading Test")) id.push_back(static_cast<std::uint8_t>(ch));
  id.push_back(0);
  Bytes sizeAsked = {COMMAND_FILE_IO_GET_FILE_SIZE};
  sizeAsked.insert(sizeAsked.end(), {static_cast<std::uint8_t>(index), 0});

  // Dropping the last byte leaves the request without its count.
  Bytes cutShort = read(index, 0, 16);
  cutShort.pop_back();

  struct Case {
    const char* what;
    Bytes request;
    Bytes answer;
  };
  // "last bytes" ends exactly at the file's end and is answered, while starting one byte later
  // runs one past the end and is refused. Counts of 127 and 128 are bad data, so 126 is the
  // largest read these cases accept. Index 600 is 0x58, 0x02 little-endian. At offset 0xFFFFFFF0 a
  // 32-byte read would wrap a 32-bit sum to 0x10, yet it is still refused.
  const std::vector<Case> cases = {
      {"file id", id, Ack(COMMAND_FILE_IO_GET_FILE_ID, u16(index))},
      {"absent file",
       {COMMAND_FILE_IO_GET_FILE_ID, 'N', 'o', 0},
       Ack(COMMAND_FILE_IO_GET_FILE_ID, u16(-1))},
      {"no name", {COMMAND_FILE_IO_GET_FILE_ID}, Nak(COMMAND_FILE_IO_GET_FILE_ID, kNakBadData)},
      {"size", sizeAsked, Ack(COMMAND_FILE_IO_GET_FILE_SIZE, size)},
      {"size of index -1",
       {COMMAND_FILE_IO_GET_FILE_SIZE, 0xFF, 0xFF},
       Nak(COMMAND_FILE_IO_GET_FILE_SIZE, kNakCouldNotReadFile)},
      {"size of index 600",
       {COMMAND_FILE_IO_GET_FILE_SIZE, 0x58, 0x02},
       Nak(COMMAND_FILE_IO_GET_FILE_SIZE, kNakCouldNotReadFile)},
      {"size cut short",
       {COMMAND_FILE_IO_GET_FILE_SIZE, 1},
       Nak(COMMAND_FILE_IO_GET_FILE_SIZE, kNakBadData)},
      {"first chunk", read(index, 0, 64), Ack(COMMAND_FILE_IO_READ_FILE, fileBytes(0, 64))},
      {"last bytes", read(index, length - 126, 126),
       Ack(COMMAND_FILE_IO_READ_FILE, fileBytes(length - 126, 126))},
      {"one byte past the end", read(index, length - 125, 126),
       Nak(COMMAND_FILE_IO_READ_FILE, kNakCouldNotReadFile)},
      {"index -1", read(-1, 0, 16), Nak(COMMAND_FILE_IO_READ_FILE, kNakCouldNotReadFile)},
      {"index 600", read(600, 0, 16), Nak(COMMAND_FILE_IO_READ_FILE, kNakCouldNotReadFile)},
      {"offset 0xFFFFFFF0", read(index, 0xFFFFFFF0, 32),
       Nak(COMMAND_FILE_IO_READ_FILE, kNakCouldNotReadFile)},
      {"count 127", read(index, 0, 127), Nak(COMMAND_FILE_IO_READ_FILE, kNakBadData)},
      {"count 128", read(index, 0, 128), Nak(COMMAND_FILE_IO_READ_FILE, kNakBadData)},
      {"count cut off", cutShort, Nak(COMMAND_FILE_IO_READ_FILE, kNakBadData)},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.what;

  // A file being created: the table may move, so nothing is read from it.
  ASSERT_EQ(c_->Fs.FsCreateFile(100), kFsOk);
  // While a create is pending, reads and size requests both answer storage busy instead of the
  // file's data.
  EXPECT_EQ(Ask(read(index, 0, 16)), Nak(COMMAND_FILE_IO_READ_FILE, kNakStorageBusy));
  EXPECT_EQ(Ask(sizeAsked), Nak(COMMAND_FILE_IO_GET_FILE_SIZE, kNakStorageBusy));
}

TEST_F(ControllerAsProductTest, InformationPagesZeroToTwoOnly) {
  StartWithRadio();
  // Page 0 is the record's first 69 bytes and page 1 its next 46. Page 0 begins with the identity,
  // then byte 4, then a text from byte 5.
  const std::span<const std::uint8_t> record(c_->OwnInfo.record);
  const Bytes page0(record.begin(), record.begin() + 69);
  const Bytes page1(record.begin() + 69, record.begin() + 115);
  ASSERT_EQ(GetU32(page0, 0), kIdentity);
  EXPECT_EQ(page0[4], 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(&page0[5]), "VA-2RA");
  EXPECT_STREQ(reinterpret_cast<const char*>(&page1[0]), "DA-1");

  // Page 2 comes back as the two reply header bytes plus 39 data bytes, with texts at data offsets
  // 0, 13 and 19.
  const std::optional<Bytes> page2 = Ask({COMMAND_GET_PRODUCT_INFORMATION, 2});
  ASSERT_TRUE(page2.has_value());
  ASSERT_EQ(page2->size(), 2u + 39u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&(*page2)[2]), "PR2392");
  EXPECT_STREQ(reinterpret_cast<const char*>(&(*page2)[2 + 13]), "2.54");
  EXPECT_STREQ(reinterpret_cast<const char*>(&(*page2)[2 + 19]), c_->Hardware.serial.data());

  EXPECT_EQ(Ask({COMMAND_GET_PRODUCT_INFORMATION, 0}), Ack(COMMAND_GET_PRODUCT_INFORMATION, page0));
  EXPECT_EQ(Ask({COMMAND_GET_PRODUCT_INFORMATION, 1}), Ack(COMMAND_GET_PRODUCT_INFORMATION, page1));
  // Any page number other than 0 to 2, or none at all, is refused as bad data.
  EXPECT_EQ(Ask({COMMAND_GET_PRODUCT_INFORMATION, 3}),
            Nak(COMMAND_GET_PRODUCT_INFORMATION, kNakBadData));
  EXPECT_EQ(Ask({COMMAND_GET_PRODUCT_INFORMATION, 7}),
            Nak(COMMAND_GET_PRODUCT_INFORMATION, kNakBadData));
  EXPECT_EQ(Ask({COMMAND_GET_PRODUCT_INFORMATION}),
            Nak(COMMAND_GET_PRODUCT_INFORMATION, kNakBadData));
}

TEST_F(ControllerAsProductTest, ChannelSwitchAfterTheAckAndBackWhenTheReadsStop) {
  StartWithRadio();
  VirtualDi1& di1 = node_->Di1;
  // A channel command with no channel byte is refused and leaves the interface where it was.
  EXPECT_EQ(Ask({COMMAND_SET_RF_CHANNEL}), Nak(COMMAND_SET_RF_CHANNEL, kNakBadData));
  Run(1000);
  EXPECT_EQ(di1.Channel(), ControllerChannel);

  // The answer still goes out on the sender's channel, then the interface moves.
  EXPECT_EQ(Ask({COMMAND_SET_RF_CHANNEL, 13}), Ack(COMMAND_SET_RF_CHANNEL));
  // Already on channel 13 by the time the acknowledgement has been heard.
  EXPECT_EQ(di1.Channel(), 13);
  // 500 ms with no further reads is enough for the interface to move back to ControllerChannel.
  Run(500);
  EXPECT_EQ(di1.Channel(), ControllerChannel);

  // After an answered search the loading gets longer before the way back.
  ShowPage(kPageMain);
  ASSERT_TRUE(Ask({COMMAND_SEARCH_FOR_NEW_PRODUCT}).has_value());
  EXPECT_EQ(Ask({COMMAND_SET_RF_CHANNEL, 13}), Ack(COMMAND_SET_RF_CHANNEL));
  // After 1500 ms it is still on channel 13; by 2000 ms it has moved back.
  Run(1500);
  EXPECT_EQ(di1.Channel(), 13);
  Run(500);
  EXPECT_EQ(di1.Channel(), ControllerChannel);
}

TEST_F(ControllerAsProductTest, RadioLogOfATakeControlHoldsNoPassword) {
  StartWithRadio();
  RestartWithPassword("7913");
  ShowPage(kPageMain);
  test::TestProduct loco(world_.Air(), kLoco);
  loco.acknowledge = true;

  // The controller takes a locomotive with the password "2468". The check on payload[5] shows
  // those password bytes were really sent.
  const RfCommandData takeControl = LocomotiveTakeControlData(kIdentity, "2468", {});
  ASSERT_EQ(c_->Radio->Engine.RfQueueCommand(kLoco, COMMAND_TAKE_CONTROL, takeControl.Bytes(),
                                             false, false, 0, kRfLocomotive, 0, 0, 0),
            1);
  Run(200);
  ASSERT_FALSE(loco.heard.empty());
  // The password did go over the air.
  EXPECT_EQ(loco.heard[0].payload[5], '2');

  // Another controller loads this one: search, identity and a file.
  const Bytes search = {COMMAND_SEARCH_FOR_NEW_PRODUCT, '7', '9', '1', '3', 0};
  // The search carries the controller's own password "7913" with its terminating zero, so it is
  // answered.
  ASSERT_TRUE(Ask(search).has_value());
  const std::optional<Bytes> page1 = Ask({COMMAND_GET_PRODUCT_INFORMATION, 1});
  ASSERT_TRUE(page1.has_value());
  // Page 1 holds the controller's password at data offset 32, so it reaches the loading controller
  // in an answer.
  EXPECT_STREQ(reinterpret_cast<const char*>(&(*page1)[2 + 32]), "7913");
  ASSERT_TRUE(Ask({COMMAND_GET_PRODUCT_INFORMATION, 0}).has_value());
  ASSERT_TRUE(Ask({COMMAND_FILE_IO_READ_FILE, 0, 0, 0, 0, 0, 0, 16}).has_value());

  // Each fragment only has to appear in some log line. The ones with ** show the log writing **
  // where other lines print bytes in full, as 78563412 is printed.
  const std::vector<std::string> want = {" 0e**",   " 1e**", " 011e78563412", " 1f01",
                                         " 011f**", " 1f00", " 011f78563412", " 1500000000000010",
                                         " 0115**"};
  for (const std::string& end : want) {
    EXPECT_TRUE(std::any_of(log_.lines.begin(), log_.lines.end(), [&](const std::string& line) {
      return line.find(end) != std::string::npos;
    })) << end;
  }
  // Neither password appears in any form a line could hold it.
  for (const std::string& line : log_.lines) {
    // These are the ASCII bytes of "2468" and "7913" in hex, which is the form a log line would
    // print them in.
    EXPECT_EQ(line.find("32343638"), std::string::npos) << line;
    EXPECT_EQ(line.find("37393133"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace zk
