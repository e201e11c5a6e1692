/*
 * Tests the builders that encode command data: little-endian numbers, fixed text fields and link
 * lists. It also checks that the engine refuses data longer than kRfMaxData, and that reply
 * readers return an empty optional on short or wrong input. The file transfer error texts and the
 * printing of command names are covered too. The locomotive reply tests parse take-control
 * acknowledgements only as far as the bytes reach, and store configuration items with their values
 * bounded. ConfigurationStore gathers the three destinations that StoreLocomotiveConfiguration
 * writes.
 */
#include "radio/rf_command_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "radio/locomotive_replies.h"
#include "radio_fixture.h"

namespace zk::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the builder's bytes into a vector so they can be compared with expected literals.
Bytes Of(const RfCommandData& data) {
  return {data.Bytes().begin(), data.Bytes().end()};
}

TEST(RfCommandSet, TakeControlCarriesAddressPasswordFieldAndLink) {
  // The address 0x12345678 is written little-endian as 78 56 34 12. It is followed by a 13-byte
  // password field of up to 12 characters and a NUL, zero padded, making 17 bytes in all.
  const Bytes base = {0x78, 0x56, 0x34, 0x12, '1', '2', '3', '4', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Of(TakeControlData(0x12345678, "1234")), base);

  // A password longer than the field keeps 12 characters and its NUL.
  const Bytes cut = Of(TakeControlData(0, "abcdefghijklmnop"));
  ASSERT_EQ(cut.size(), kTakeControlLength);
  EXPECT_EQ(std::string(cut.begin() + 4, cut.begin() + 16), "abcdefghijkl");
  EXPECT_EQ(cut[16], 0);

  // The locomotive form adds a link count after the base, which is 0 when there is no link.
  Bytes unlinked = base;
  unlinked.push_back(0);
  EXPECT_EQ(Of(LocomotiveTakeControlData(0x12345678, "1234", {})), unlinked);

  // Each link member is written as its address, four bytes little-endian, and then its one-byte
  // value (7 and 9 here).
  const std::vector<LinkMember> link = {{0x00AB0001, 7}, {0x00AB0002, 9}};
  Bytes linked = base;
  linked.insert(linked.end(), {2, 0x01, 0x00, 0xAB, 0x00, 7, 0x02, 0x00, 0xAB, 0x00, 9});
  EXPECT_EQ(Of(LocomotiveTakeControlData(0x12345678, "1234", link)), linked);

  Bytes unlink = base;
  unlink.insert(unlink.end(), {1, 0});
  EXPECT_EQ(Of(LocomotiveUnlinkTakeControlData(0x12345678, "1234")), unlink);
}

// 70 bytes is kRfMaxData + 1. The engine returns 0 and queues nothing rather than sending the
// first kRfMaxData bytes.
TEST(RfCommandSet, DataTooLongForOneCommandIsRefusedNotCut) {
  RfCommandData data;
  for (int i = 0; i < 70; ++i) data.U8(static_cast<std::uint8_t>(i));
  EXPECT_EQ(data.Size(), kRfMaxData + 1);
  RadioBench b;
  EXPECT_EQ(b.link.Engine.RfQueueCommand(1, COMMAND_SET_DATA, data.Bytes(), false, false, 0,
                                         kRfLocomotive, 0, 0, 0),
            0);
}

TEST(RfCommandSet, ItemFramesAndReplies) {
  // 456 is 0x01C8, so U16 writes C8 01. Text("secret", 12) writes the characters and a NUL without
  // padding to 12.
  EXPECT_EQ(Of(ItemWrite(5, kLocoSetSpeed).U16(456)), (Bytes{5, 3, 0xC8, 0x01}));
  EXPECT_EQ(Of(ItemWrite(5, kLocoConfigPassword).Text("secret", 12)),
            (Bytes{5, 2, 's', 'e', 'c', 'r', 'e', 't', 0}));
  EXPECT_EQ(Of(ItemRead(kLocoGetLink)), Bytes{4});
  EXPECT_EQ(Of(SaveConfigurationData(5, SaveRequest::Status)), (Bytes{5, 1}));
  // Index 5 and 0, then 1000 as E8 03, then 1, then 0x0102 as 02 01, then 40.
  EXPECT_EQ(Of(LocomotiveStateData(5, 1000, 1, 0x0102, 40)),
            (Bytes{5, 0, 0xE8, 0x03, 1, 0x02, 0x01, 40}));

  // ReadStoreStatus needs the marker 1 and a second byte, and returns that byte. Either one
  // missing gives an empty optional.
  const Bytes status = {1, 3};
  EXPECT_EQ(ReadStoreStatus(status), 3);
  EXPECT_FALSE(ReadStoreStatus(Bytes{1}).has_value());
  EXPECT_FALSE(ReadStoreStatus(Bytes{0, 3}).has_value());
  EXPECT_FALSE(ReadItemReply({}).has_value());
}

TEST(RfCommandSet, FileTransferErrorTexts) {
  struct Case {
    std::uint8_t type;
    Bytes data;
    const char* text;
  };
  // A failed acknowledgement is looked up by its first data byte, and empty data reads like 0.
  // Codes with no text of their own (10, 12, 15, 255) give "Unknown Error". An OK acknowledgement
  // with data 4 still yields a text.
  const std::vector<Case> cases = {
      {COMMAND_ACKNOWLEDGE_OK, {4}, "Bad Data"},
      {COMMAND_ACKNOWLEDGE_FAIL, {0}, "Not Controling Dev."},
      {COMMAND_ACKNOWLEDGE_FAIL, {}, "Not Controling Dev."},
      {COMMAND_ACKNOWLEDGE_FAIL, {2}, "Fail Bad Data"},
      {COMMAND_ACKNOWLEDGE_FAIL, {7}, "Storage Busy"},
      {COMMAND_ACKNOWLEDGE_FAIL, {9}, "Not Proper State"},
      {COMMAND_ACKNOWLEDGE_FAIL, {10}, "Unknown Error"},
      {COMMAND_ACKNOWLEDGE_FAIL, {12}, "Unknown Error"},
      {COMMAND_ACKNOWLEDGE_FAIL, {14}, "File In Use"},
      {COMMAND_ACKNOWLEDGE_FAIL, {15}, "Unknown Error"},
      {COMMAND_ACKNOWLEDGE_FAIL, {255}, "Unknown Error"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(RfFileTransferErrorText(c.type, c.data), c.text)
        << int{c.type} << " " << (c.data.empty() ? -1 : c.data[0]);
  }
}

TEST(RfCommandSet, CodesWithoutDiagnosticNamePrintAsNumbers) {
  // Four chars hold a code of up to three decimal digits and its NUL. Codes with a diagnostic name
  // return that name instead.
  std::array<char, 4> scratch{};
  EXPECT_STREQ(RfCommandName(COMMAND_SAVE_CONFIGURATION, scratch), "36");
  EXPECT_STREQ(RfCommandName(COMMAND_DCC_SPEED, scratch), "51");
  EXPECT_STREQ(RfCommandName(COMMAND_TAKE_CONTROL, scratch), "COMMAND_TAKE_CONTROL");
}

// A locomotive's TAKE_CONTROL acknowledgement, read only as far as it arrived.
TEST(LocomotiveReplies, TakeControlAckReadsOnlyWhatArrived) {
  struct Case {
    const char* what;
    Bytes data;
    std::uint32_t previous;
    bool holdsState;
    std::int32_t speed;
    std::uint8_t direction;
    std::uint16_t functions;
    std::uint8_t userLoad;
  };
  // The previous controller is 0x00000404, little-endian, followed by one handle byte.
  const Bytes head = {0x04, 0x04, 0x00, 0x00, 0x21};  // previous 0x404, handle 0x21
  auto with = [&](Bytes tail) {
    Bytes all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // After the head come the state flag, the speed (two bytes little-endian), the direction, the
  // functions (two bytes), the button setup (two bytes) and an optional user load as the 14th
  // byte. 0xFF9C (-100) reads as 0, and 0x04B0 (1200) reads as 1000. A 15-byte reply leaves the
  // user load at 0. Fewer than four bytes give kRfBroadcastAddress as the previous controller.
  const std::vector<Case> cases = {
      {"five bytes: no state", head, 0x404, false, 0, 0, 0, 0},
      {"state, thirteen bytes", with({1, 0xF4, 0x01, 1, 0x03, 0x00, 0x22, 0x11}), 0x404, true, 500,
       1, 3, 0},
      {"state and user load", with({1, 0xF4, 0x01, 0, 0x03, 0x80, 0x22, 0x11, 60}), 0x404, true,
       500, 0, 0x8003, 60},
      {"a fifteenth byte drops the user load", with({1, 0xF4, 0x01, 0, 0, 0, 0, 0, 60, 9}), 0x404,
       true, 500, 0, 0, 0},
      {"negative speed", with({1, 0x9C, 0xFF}), 0x404, true, 0, 0, 0, 0},
      {"speed above full", with({1, 0xB0, 0x04}), 0x404, true, 1000, 0, 0, 0},
      {"address cut short", {0x04, 0x04}, kRfBroadcastAddress, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const LocomotiveTakeControlAck ack = ReadLocomotiveTakeControlAck(c.data);
    EXPECT_EQ(ack.common.previousController, c.previous) << c.what;
    EXPECT_EQ(ack.holdsState, c.holdsState) << c.what;
    EXPECT_EQ(ack.speed, c.speed) << c.what;
    EXPECT_EQ(ack.direction, c.direction) << c.what;
    EXPECT_EQ(ack.functions, c.functions) << c.what;
    EXPECT_EQ(ack.userLoad, c.userLoad) << c.what;
  }
  EXPECT_EQ(ReadLocomotiveTakeControlAck(with({1, 0, 0, 0, 0, 0, 0x22, 0x11})).buttonSetup, 0x1122);
  EXPECT_EQ(ReadTakeControlAck(head).controlHandle, 0x21);
}

TEST(LocomotiveReplies, OnlyAnotherControllerIsToldItLostTheProduct) {
  constexpr std::uint32_t kOwn = 0x12345678;
  const auto tell = [&](Bytes data) {
    // True only for a previous controller that is neither this controller nor 0xFFFFFFFF. Empty
    // data reads as kRfBroadcastAddress and is not told.
    return TellPreviousController(ReadTakeControlAck(data), kOwn);
  };
  EXPECT_TRUE(tell({0x04, 0x04, 0, 0, 1}));
  EXPECT_FALSE(tell({0x78, 0x56, 0x34, 0x12, 1}));
  EXPECT_FALSE(tell({0xFF, 0xFF, 0xFF, 0xFF, 1}));
  EXPECT_FALSE(tell({}));
}

// Store returns the item number that was stored, or -1 when nothing was.
struct ConfigurationStore {
  int Store(Bytes reply) {
    return StoreLocomotiveConfiguration(reply, configuration, buttons, events);
  }
  LocomotiveConfiguration configuration;
  ButtonDefinitions buttons{};
  LocomotiveEvents events;
};

TEST(LocomotiveReplies, ConfigurationItemsAreBoundedAsStored) {
  ConfigurationStore s;
  // Item 20's four bytes 20, 0, 30, 0 are stored as 15, 1, 15, 1, so each input is held within 1
  // to 15.
  EXPECT_EQ(s.Store({20, 20, 0, 30, 0}), 20);
  EXPECT_EQ(s.configuration.QvmInputs, (std::array<std::uint8_t, 4>{15, 1, 15, 1}));

  Bytes longName = {kLocoConfigName};
  longName.insert(longName.end(), 40, 'N');
  // A 40-character name is kept to 31 characters and its terminator.
  EXPECT_EQ(s.Store(longName), 0);
  EXPECT_EQ(std::strlen(s.configuration.Name.data()), 31u);

  // A text without its terminator ends with the reply.
  EXPECT_EQ(s.Store({kLocoConfigPassword, 'a', 'b'}), 2);
  EXPECT_STREQ(s.configuration.Password.data(), "ab");

  // The button setup is read little-endian, 34 12 becoming 0x1234. Item 13 and an empty reply
  // store nothing and return -1.
  EXPECT_EQ(s.Store({kLocoConfigButtonSetup, 0x34, 0x12}), 11);
  EXPECT_EQ(s.configuration.ButtonSetup, 0x1234);
  EXPECT_EQ(s.Store({13, 1}), -1);
  EXPECT_EQ(s.Store({}), -1);
}

// Item code plus 21 points of two bytes each gives 43 bytes. The last point, 1200, is stored as
// 1000.
TEST(LocomotiveReplies, SpeedTableOnlyFromAWholeReply) {
  ConfigurationStore s;
  Bytes whole = {kLocoConfigSpeedTable};
  for (int i = 0; i < 21; ++i) {
    const int point = i == 20 ? 1200 : 40 * i;
    whole.push_back(static_cast<std::uint8_t>(point));
    whole.push_back(static_cast<std::uint8_t>(point >> 8));
  }
  ASSERT_EQ(whole.size(), 43u);
  EXPECT_EQ(s.Store(whole), 18);
  EXPECT_EQ(s.configuration.SpeedTable[1], 40);
  EXPECT_EQ(s.configuration.SpeedTable[20], 1000);
  EXPECT_TRUE(s.events.Has(LocomotiveEvents::kSpeedTableArrived));

  // One byte short, the reply still returns 18, but point 1 reads 50 rather than the 40 sent, and
  // the arrival event is no longer set.
  whole.pop_back();
  EXPECT_EQ(s.Store(whole), 18);
  EXPECT_EQ(s.configuration.SpeedTable[1], 50);
  EXPECT_EQ(s.configuration.SpeedTable[20], 1000);
  EXPECT_FALSE(s.events.Has(LocomotiveEvents::kSpeedTableArrived));
}

TEST(LocomotiveReplies, ButtonDefinitionsFromItem12) {
  ConfigurationStore s;
  // Item code, button index and then one ButtonDefinition's bytes. The offsets below place the
  // type, momentary flag, name, icon, effect and third parameter.
  Bytes button(2 + ButtonDefinition::kBytes, 0);
  button[0] = kLocoConfigButton;
  button[1] = 3;
  button[2] = 2;  // sound
  button[3] = 1;  // momentary
  std::memcpy(&button[4], "Horn button", 11);
  button[16] = 7;  // icon
  std::memcpy(&button[19], "Horn", 4);
  button[53] = 2;  // third parameter
  EXPECT_EQ(s.Store(button), 12);
  const ButtonDefinition& b = s.buttons[3];
  EXPECT_EQ(b.ButtonType, 2);
  EXPECT_EQ(b.Momentary, 1);
  // The 11-character name is kept to 10 characters.
  EXPECT_STREQ(b.ButtonName.data(), "Horn butto");
  EXPECT_EQ(b.ButtonIcon, 7);
  EXPECT_STREQ(b.ButtonEffect.data(), "Horn");
  EXPECT_EQ(b.ButtonParameter3, 2);

  // Index 16 is refused with -1.
  button[1] = 16;
  EXPECT_EQ(s.Store(button), -1);
}

}  // namespace
}  // namespace zk::test
