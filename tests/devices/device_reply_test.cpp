// The reply handlers of power supplies and accessory modules on their own:
// replies handed to them as the RF engine does, and what they leave in the
// records.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/device_records.h"
#include "radio/rf_commands.h"
#include "storage/file_system.h"
#include "storage/storage_image.h"
#include "support/fakes.h"

namespace zk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Address given to both records in the fixture; replies from any other address belong to another
// product.
constexpr std::uint32_t kDevice = 0x00AB0201;

// Panel that keeps each shown message so tests can check which replies report to the user; all
// other requests are ignored and it never gives an answer.
class RecordingPanel final : public ControllerPanel {
 public:
  void ShowMessage(const char* text, PageId) override { messages.push_back(text); }
  void RequestPage(PageId) override {}
  void AskYesNo(const char*, PageId) override {}
  PanelAnswer TakeAnswer() override { return PanelAnswer::None; }
  std::vector<std::string> messages;
};

class NoListHooks final : public ProductListHooks {
 public:
  void FreeLocomotiveSlot(ProductAddress) override {}
  void RebuildRepeaterRoutes(const RepeaterAddresses&) override {}
};

// Builds a reply slot as the RF engine hands it over: `ack` picks the OK or FAIL reply type, and
// the length is the byte count of `data`, which must fit replyData.
RfCommandSlot Reply(std::uint8_t command, bool ack, const Bytes& data,
                    std::uint32_t from = kDevice) {
  RfCommandSlot slot;
  slot.address = from;
  slot.command = command;
  slot.replyType = ack ? COMMAND_ACKNOWLEDGE_OK : COMMAND_ACKNOWLEDGE_FAIL;
  // Bytes of an earlier packet past the reply's end must never be read.
  slot.replyData.fill(0xEE);
  std::copy(data.begin(), data.end(), slot.replyData.begin());
  slot.replyLength = static_cast<std::uint8_t>(data.size());
  return slot;
}

class DeviceReplyTest : public ::testing::Test {
 protected:
  // Both records take kDevice as their address so the replies built by Reply count as theirs.
  DeviceReplyTest() {
    devices.Accessory.State.Address = kDevice;
    devices.PowerSupply.State.Address = kDevice;
  }
  // Members are constructed in declaration order and each later one is given earlier ones, from
  // the storage chain down to DeviceRecords, so this order must be kept. The radio is left empty.
  std::optional<RadioLink> radio;
  RecordingPanel panel;
  test::MemoryStorageFile file;
  StorageImage image{file};
  FileSystem fs{image};
  NoListHooks hooks;
  ProductList products{fs, hooks};
  SoftTimers timers;
  std::int32_t* knobTarget = nullptr;
  std::uint16_t knobValue = 0;
  std::uint32_t requestedPage = kPageStart;
  ProductControl control{{radio, products, panel, timers, knobTarget, knobValue, requestedPage}};
  DeviceRecords devices{{radio, products, panel, control}};
};

struct AccessoryCase {
  const char* what;
  std::uint8_t command;
  bool ack;
  Bytes data;
  // Predicate over the record after the reply; true when the case's expected fields hold.
  std::function<bool(const AccessoryState&)> holds;
};

TEST_F(DeviceReplyTest, AccessoryRepliesSetTheirFieldsWithinTheirLimits) {
  // Worked readings: PING puts byte 0 in the fault word's low byte and byte 2 in its high byte
  // less bit 12, so 0x13 gives 0x0300 and the word 0x0301. A granted TAKE_CONTROL carries the
  // handle at byte 4, a has-state flag at byte 5 and the outputs at byte 6. In GET_CONFIGURATION
  // the first byte names the item and a 16-bit value follows low byte first: activation 20 is
  // raised to 100, power-up 0x2710 = 10000 cut to 5000.
  const std::vector<AccessoryCase> cases{
      {"PING status, bit 12 never from it",
       COMMAND_PING,
       true,
       {0x01, 0x9A, 0x13},
       [](const AccessoryState& s) { return s.FaultWord == 0x0301 && s.OutputStates == 0x9A; }},
      {"refused for a bad password",
       COMMAND_TAKE_CONTROL,
       false,
       {10},
       [](const AccessoryState& s) { return s.ControlFlags == kAccessoryBadPassword; }},
      {"code 13 means nothing to a module",
       COMMAND_TAKE_CONTROL,
       false,
       {13},
       [](const AccessoryState& s) { return s.ControlFlags == 0; }},
      {"granted with a state",
       COMMAND_TAKE_CONTROL,
       true,
       {0xFF, 0xFF, 0xFF, 0xFF, 9, 1, 0x05},
       [](const AccessoryState& s) {
         return s.ControlHandle == 9 && s.WantedOutputs == 0x05 &&
                s.ControlFlags == (kAccessoryControlGranted | kAccessoryOutputsKnown);
       }},
      {"granted without a state: ours is pushed",
       COMMAND_TAKE_CONTROL,
       true,
       {0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0x05},
       [](const AccessoryState& s) {
         // With no state in the reply the module's outputs are not taken, so WantedOutputs stays 0
         // and the outputs-known flag stays clear.
         return s.WantedOutputs == 0 && s.ControlFlags == kAccessoryControlGranted;
       }},
      {"activation time below its range",
       COMMAND_GET_CONFIGURATION,
       true,
       {7, 20, 0},
       [](const AccessoryState& s) { return s.ActivationTime == 100; }},
      {"power-up time above its range",
       COMMAND_GET_CONFIGURATION,
       true,
       {8, 0x10, 0x27},
       [](const AccessoryState& s) { return s.PowerUpTime == 5000; }},
      {"styles above 2",
       COMMAND_GET_CONFIGURATION,
       true,
       {3, 0, 1, 2, 7},
       [](const AccessoryState& s) {
         return s.OutputStyles == std::array<std::uint8_t, 4>{0, 1, 2, 2};
       }},
      {"type cut short reads 0",
       COMMAND_GET_CONFIGURATION,
       true,
       {5},
       [](const AccessoryState& s) { return s.TurnoutType == 0; }},
      {"volume kept within 20..100, the setup page's as received",
       COMMAND_GET_CONFIGURATION,
       true,
       {10, 5},
       [](const AccessoryState& s) { return s.MasterVolume == 20 && s.SetupVolume == 5; }},
      {"a file list too long for the record is not kept",
       COMMAND_GET_DATA,
       true,
       {0, 31},
       [](const AccessoryState& s) { return s.DataMarks == 0; }},
      {"the whole fault word",
       COMMAND_GET_DATA,
       true,
       {5, 0x00, 0x10},
       [](const AccessoryState& s) {
         // GET_DATA item 5 carries the whole fault word, bit 12 included, unlike PING.
         return s.FaultWord == 0x1000 && s.DataMarks == kAccessoryDataArrived;
       }},
      {"store status",
       COMMAND_SAVE_CONFIGURATION,
       true,
       {1, 3},
       [](const AccessoryState& s) { return s.StoreStatus == 3 && s.SetupStoreStatus == 3; }},
      {"store refused",
       COMMAND_SAVE_CONFIGURATION,
       false,
       {9},
       [](const AccessoryState& s) { return s.ControlFlags == kAccessoryStoreRefused; }},
  };
  // Each case starts from a fresh record with Responding cleared, so the check after it shows that
  // each of these replies, refusals included, marks the module responding.
  for (const AccessoryCase& test : cases) {
    devices.Accessory.State = AccessoryState{};
    devices.Accessory.State.Address = kDevice;
    devices.Accessory.State.Responding = 0;
    devices.Accessory.RfReply(Reply(test.command, test.ack, test.data));
    EXPECT_TRUE(test.holds(devices.Accessory.State)) << test.what;
    EXPECT_EQ(devices.Accessory.State.Responding, 1) << test.what;
  }
  // None of these replies, refusals included, may show a message on the panel.
  EXPECT_TRUE(panel.messages.empty());
}

TEST_F(DeviceReplyTest, AReplyForAnotherProductOnlyMarksTheRecordResponding) {
  devices.Accessory.State.Responding = 0;
  // The reply's address differs from the record's, so its status bytes must not be taken.
  devices.Accessory.RfReply(Reply(COMMAND_PING, true, {0xFF, 0xFF, 0xFF}, kDevice + 1));
  EXPECT_EQ(devices.Accessory.State.Responding, 1);
  EXPECT_EQ(devices.Accessory.State.FaultWord, 0);
  // Only a mark for the record's own address clears Responding.
  devices.Accessory.RfMarkNotResponding(kDevice + 1);
  EXPECT_EQ(devices.Accessory.State.Responding, 1);
  devices.Accessory.RfMarkNotResponding(kDevice);
  EXPECT_EQ(devices.Accessory.State.Responding, 0);
}

TEST_F(DeviceReplyTest, NotTheControllingDeviceTakesControlAway) {
  // A module tells only a control page in use.
  devices.Accessory.RfReply(Reply(COMMAND_SET_DATA, false, {0}));
  EXPECT_TRUE(panel.messages.empty());
  devices.Accessory.State.ControlFlags |= kAccessoryPageInUse;
  devices.Accessory.RfReply(Reply(COMMAND_SET_DATA, false, {0}));
  EXPECT_EQ(panel.messages, std::vector<std::string>{"Control taken away!"});

  // A power supply refusal with code 0 drops the supply being controlled and shows a message with
  // no page flag set.
  devices.PowerSupply.CurrentPowerSupply = &devices.PowerSupply.State;
  devices.PowerSupply.RfReply(Reply(COMMAND_PING, false, {0}));
  EXPECT_EQ(devices.PowerSupply.CurrentPowerSupply, nullptr);
  EXPECT_EQ(panel.messages.size(), 2u);
}

TEST_F(DeviceReplyTest, PowerSupplyRepliesFillItsRecordAndTheProductInformation) {
  PowerSupplyState& s = devices.PowerSupply.State;
  // PING: fault word, then percent and level readings, one byte each.
  devices.PowerSupply.RfReply(Reply(COMMAND_PING, true, {0x05, 37, 142}));
  EXPECT_EQ(s.FaultWord, 0x05);
  EXPECT_EQ(s.PercentReading, 37);
  EXPECT_EQ(s.LevelReading, 142);
  EXPECT_STREQ(PowerSupplyFaultText(s.FaultWord), "Power Up No Voltage");

  // 0x03 sets both OutputOn and OutputFlag2, and a granted reply also marks the outputs changed.
  devices.PowerSupply.RfReply(Reply(COMMAND_TAKE_CONTROL, true, {0xFF, 0xFF, 0xFF, 0xFF, 4, 0x03}));
  EXPECT_EQ(s.ControlHandle, 4);
  EXPECT_EQ(s.OutputOn, 1);
  EXPECT_EQ(s.OutputFlag2, 1);
  EXPECT_EQ(s.OutputChanged, 1);
  // Refusal code 7 means the supply's storage is busy.
  devices.PowerSupply.RfReply(Reply(COMMAND_TAKE_CONTROL, false, {7}));
  EXPECT_NE(s.ControlFlags & kPowerStorageBusy, 0);

  Bytes page2(39, 'x');  // every field filled to its end
  devices.PowerSupply.RfReply(Reply(COMMAND_GET_PRODUCT_INFORMATION, true, page2));
  EXPECT_TRUE(devices.ProductInfo.arrived);
  // Each text field is cut to its room: 12 characters of program name, 4 of hardware revision.
  EXPECT_EQ(std::string(devices.ProductInfo.programName.data()), std::string(12, 'x'));
  EXPECT_EQ(std::string(devices.ProductInfo.hardwareRevision.data()), std::string(4, 'x'));

  // Configuration item 2 is the password, taken from the bytes that follow.
  devices.PowerSupply.RfReply(Reply(COMMAND_GET_CONFIGURATION, true, {2, 'a', 'b'}));
  EXPECT_STREQ(s.Password.data(), "ab");
  devices.PowerSupply.RfReply(Reply(COMMAND_SAVE_CONFIGURATION, false, {9}));
  EXPECT_NE(s.ControlFlags & kPowerStoreRefused, 0);
}

struct FaultTextCase {
  std::uint16_t word;
  const char* text;
};

TEST(DeviceFaultText, AccessoryTextsNameTheLowestFaultAndMarkMore) {
  // The lowest set bit is named and a trailing '+' marks any further fault; bit 13 (0x2000) has
  // empty text, so 0x6000 shows only the '+'.
  constexpr std::array<FaultTextCase, 5> kCases{{{0x0000, "OK - No Faults"},
                                                 {0x0002, "Output Short"},
                                                 {0x0006, "Output Short+"},
                                                 {0x2000, ""},
                                                 {0x6000, "+"}}};
  for (const FaultTextCase& test : kCases) {
    std::array<char, 32> text{};
    AccessoryFaultText(test.word, text);
    EXPECT_STREQ(text.data(), test.text) << test.word;
  }
}

}  // namespace
}  // namespace zk
