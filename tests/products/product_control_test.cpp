/*
 * Exercises ProductControl: its table of locomotive slots, the links between slots, the commands
 * it queues on the radio engine, how it handles replies, the knob, idle release, stop-all and
 * remote releases. The fixture builds a RadioLink over a virtual DI1 on virtual air and hands
 * ProductControl the radio, the fixture's product list, a recording panel, the timers and the
 * knob's target, value and requested page. Tests check behaviour by reading the engine's active
 * command slots through Queued, and they feed answers straight into RfReply through Reply. No
 * engine step runs, so nothing leaves the queue unless a test resets the engine. The radio is
 * declared before control so it can be handed over, but it is only emplaced and started in the
 * constructor body, after every member, control included, has been built.
 */
#include "products/product_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "list_fixture.h"
#include "radio/rf_commands.h"
#include "virtual/virtual_air.h"
#include "virtual/virtual_di1.h"

namespace zk::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The virtual DI1's own address; take-control requests carry it and answers compare their previous
// controller against it.
constexpr std::uint32_t kController = 0x12345678;
// A second controller's address, used for answers that say control came from someone else.
constexpr std::uint32_t kOtherController = 0x0BADCAFE;

class RecordingPanel final : public ControllerPanel {
 public:
  // The return page is kept beside each message, index for index.
  void ShowMessage(const char* text, PageId returnPage) override {
    messages.push_back(text);
    returnPages.push_back(returnPage);
  }
  // Only the most recent page request is remembered.
  void RequestPage(PageId page) override { requested = page; }
  void AskYesNo(const char* question, PageId) override { messages.push_back(question); }
  PanelAnswer TakeAnswer() override { return PanelAnswer::None; }

  std::vector<std::string> messages;
  std::vector<PageId> returnPages;
  PageId requested = kPageNone;
};

// Product control with a radio whose queue the tests read; nothing is ever
// transmitted, replies are handed to the handler as the engine would.
class ProductControlTest : public ProductListFixture {
 protected:
  // Timers are reset before the radio takes them, so no flag left set by an earlier test reaches
  // the radio or the product step.
  ProductControlTest() {
    timers.Reset();
    radio.emplace(di1, host, client, timers);
    radio->Start();
  }

  // Goes through LocomotiveSlotAdd, so an address that already has a slot returns that same slot
  // rather than a new one.
  LocomotiveSlot& Add(ProductAddress address, std::uint8_t kind = PRODUCT_LOCOMOTIVE) {
    LocomotiveSlot* slot = control.LocomotiveSlotAdd(Product(address, "Loco", kind));
    EXPECT_NE(slot, nullptr);
    return *slot;
  }
  // Hands the slot's command a reply, as the engine does when one matches.
  void Reply(const LocomotiveSlot& slot, std::uint8_t command, bool ack, const Bytes& data) {
    // Fills in the fields RfReply reads: the slot's address and index, the locomotive kind, and OK
    // or FAIL from ack. The data must fit replyData.
    RfCommandSlot sent;
    sent.address = slot.SlotAddress;
    sent.command = command;
    sent.productIndex = slot.SlotIndex;
    sent.kind = kRfLocomotive;
    sent.replyType = ack ? COMMAND_ACKNOWLEDGE_OK : COMMAND_ACKNOWLEDGE_FAIL;
    std::copy(data.begin(), data.end(), sent.replyData.begin());
    sent.replyLength = static_cast<std::uint8_t>(data.size());
    control.RfReply(sent);
  }
  // The queued commands, oldest first.
  std::vector<RfCommandSlot> Queued() const {
    std::vector<RfCommandSlot> queued;
    // Scans every engine slot in index order and skips inactive ones, so an entry replaced in
    // place keeps its position.
    for (int i = 0; i < MAXIMUM_NUMBER_OF_RF_COMMANDS; ++i) {
      if (radio->Engine.Slot(i).active != 0) queued.push_back(radio->Engine.Slot(i));
    }
    return queued;
  }
  static Bytes DataOf(const RfCommandSlot& slot) {
    // Only the first length bytes are meaningful; the rest of the data array is ignored.
    return Bytes(slot.data.begin(), slot.data.begin() + slot.length);
  }
  void Select(LocomotiveSlot& slot) {
    // Also points the knob at the slot's speed, so a test can check knob updates after a reply.
    control.SelectedLocomotive = &slot;
    knobTarget = &slot.Speed;
  }
  void Tick() {
    // Raising the product timer's flag makes each call count as one timer period. In the idle
    // test, 100 such ticks after a stop are the ten seconds before release.
    timers[kProductTimer].flag = 1;
    control.ProductControlStep();
  }

  VirtualAir air;
  VirtualDi1 di1{kController, &air};
  FakeHost host;
  RadioClient client;
  SoftTimers timers;
  std::optional<RadioLink> radio;
  RecordingPanel panel;
  // knobTarget, knobValue and requestedPage belong to the fixture; control is given them, and
  // tests read or set them directly.
  std::int32_t* knobTarget = nullptr;
  std::uint16_t knobValue = 0;
  std::uint32_t requestedPage = kPageStart;
  ProductControl control{{radio, list, panel, timers, knobTarget, knobValue, requestedPage}};
};

// Trace: 0x101 goes to index 0. After 0x101 is freed, 0x103 returns its existing slot at index 2,
// and 0x104 fills the freed index 0. The 21 further adds bring the table to 24 slots, so the 25th
// add returns null.
TEST_F(ProductControlTest, SlotsAreAddedOncePerAddressUpToTwentyFour) {
  LocomotiveSlot& first = Add(0x101);
  EXPECT_EQ(first.SlotIndex, 0);
  EXPECT_EQ(first.InUse, 1);
  EXPECT_EQ(first.Direction, 1);
  EXPECT_EQ(first.LinkFirst, kNoLinkSlot);
  EXPECT_EQ(first.Responding, 1);
  // "pw" is the password the fixture's Product gives every record.
  EXPECT_STREQ(first.SlotPassword.data(), "pw");
  EXPECT_TRUE(Add(0x102, PRODUCT_DCC_LOCOMOTIVE).IsDcc());
  LocomotiveSlot& third = Add(0x103);

  // Behind a free slot, the loaded one is found, not a second made.
  control.LocomotiveSlotFree(0x101);
  EXPECT_EQ(&Add(0x103), &third);
  EXPECT_EQ(Add(0x104).SlotIndex, 0);

  for (ProductAddress a = 0x200; a < 0x200 + 21; ++a) Add(a);
  EXPECT_EQ(control.LocomotiveSlotAdd(Product(0x300, "One too many")), nullptr);
}

TEST_F(ProductControlTest, LinksAreChainsFromTheirLead) {
  LocomotiveSlot& a = Add(0x101);
  LocomotiveSlot& b = Add(0x102);
  LocomotiveSlot& c = Add(0x103);
  // LinkSet takes a member, its lead and the next member, with 0 ending the chain: 0x101 → 0x102 →
  // 0x103.
  control.LinkSet(0x101, 0x101, 0x102);
  control.LinkSet(0x102, 0x101, 0x103);
  control.LinkSet(0x103, 0x101, 0);
  // Size and lead are the same whichever member the query starts from.
  for (const LocomotiveSlot* member : {&a, &b, &c}) {
    EXPECT_EQ(control.LinkSize(*member), 3);
    EXPECT_EQ(control.LinkLead(*member), &a);
  }
  // An index past the table stands for slot 0.
  c.LinkFirst = 200;
  EXPECT_EQ(control.LinkSize(c), 3);
  // A chain of one is no link.
  control.LinkSet(0x102, 0x102, 0);
  EXPECT_EQ(control.LinkSize(b), 0);
  EXPECT_EQ(control.LinkLead(b), nullptr);
}

TEST_F(ProductControlTest, CommandsCarryTheirDataAndNewerValuesReplaceOlder) {
  LocomotiveSlot& loco = Add(0x101);
  LocomotiveSlot& b = Add(0x102);
  control.LinkSet(0x101, 0x101, 0x102);
  control.LinkSet(0x102, 0x101, 0);
  // Both handles are set because each take-control request lists every link member's address with
  // its handle.
  loco.ControlHandle = 7;
  b.ControlHandle = 9;
  loco.Speed = 456;
  loco.Direction = 0;
  loco.Functions = 0x0008;
  loco.UserLoad = 60;
  CopyText(loco.SlotPassword, "1234");

  struct Case {
    std::function<void()> send;
    std::uint8_t command;
    Bytes data;
    std::uint8_t key;
  };
  // Take-control layout as built here: controller address at 0, password from byte 4, link count
  // at 17, then per member a 4-byte address and its handle. That gives 0x101 with 7 and 0x102 with
  // 9.
  Bytes takeControl(18, 0);
  PutU32(takeControl, 0, kController);
  takeControl[4] = '1', takeControl[5] = '2', takeControl[6] = '3', takeControl[7] = '4';
  takeControl[17] = 2;
  takeControl.insert(takeControl.end(), {0x01, 0x01, 0, 0, 7, 0x02, 0x01, 0, 0, 9});
  // The unlink form keeps the first 19 bytes, sets the count to 1 and zeroes byte 18.
  Bytes unlinkRequest(takeControl.begin(), takeControl.begin() + 19);
  unlinkRequest[17] = 1;
  unlinkRequest[18] = 0;
  // Speed data is handle, 3, then speed low byte first, so 456 = 0x01C8 gives 0xC8, 0x01. Function
  // data carries the function number and its bit from Functions (0x0008 has bit 3 set, bit 2
  // clear). Keys shown: speed 120, direction 80, function 40 plus number, user load 5, take
  // control 0.
  const std::vector<Case> cases = {
      {[&] { control.SendSpeed(loco); }, COMMAND_SET_DATA, {7, 3, 0xC8, 0x01}, 120},
      {[&] { control.SendDirection(loco); }, COMMAND_SET_DATA, {7, 2, 0, 0}, 80},
      {[&] { control.SendFunction(loco, 3); }, COMMAND_SET_DATA, {7, 1, 3, 1}, 43},
      {[&] { control.SendFunction(loco, 2); }, COMMAND_SET_DATA, {7, 1, 2, 0}, 42},
      {[&] { control.SendUserLoad(loco); }, COMMAND_SET_DATA, {7, 5, 60}, 5},
      {[&] { control.TakeControl(loco, false); }, COMMAND_TAKE_CONTROL, takeControl, 0},
      {[&] { control.TakeControl(loco, true); }, COMMAND_TAKE_CONTROL, unlinkRequest, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.size());
    // Emptying the queue between cases leaves exactly the one command each send adds.
    radio->Engine.Reset();
    c.send();
    const std::vector<RfCommandSlot> queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    // The take-control request for a linked locomotive still goes to its own address, 0x101.
    EXPECT_EQ(queued[0].address, 0x101u);
    EXPECT_EQ(queued[0].command, c.command);
    EXPECT_EQ(DataOf(queued[0]), c.data);
    EXPECT_EQ(queued[0].key, c.key);
    EXPECT_EQ(queued[0].kind, kRfLocomotive);
  }

  // A newer speed overwrites the one still queued; another key does not.
  radio->Engine.Reset();
  control.SendSpeed(loco);
  loco.Speed = 500;
  // Same key 120: the queued speed entry is rewritten in place and stays first, now with 500 =
  // 0x01F4.
  control.SendSpeed(loco);
  control.SendDirection(loco);
  ASSERT_EQ(Queued().size(), 2u);
  EXPECT_EQ(DataOf(Queued()[0]), (Bytes{7, 3, 0xF4, 0x01}));
}

TEST_F(ProductControlTest, TakeControlAnswerFillsTheSlot) {
  struct Case {
    const char* what;
    Bytes data;
    std::int32_t speed;
    std::uint8_t direction;
    std::uint16_t functions;
    std::uint8_t userLoad;
    std::uint16_t knob;
    std::vector<std::uint8_t> sent;  // commands the answer queued
  };
  // Answer layout as built: previous controller at 0, new handle 0x21 at 4, signed speed at 6,
  // direction 0 at 8, functions at 9, user load 55 at 13. The resize trims it to the length a case
  // needs.
  const auto answer = [](std::uint32_t previous, std::int16_t speed, std::size_t length) {
    Bytes d(14, 0);
    PutU32(d, 0, previous);
    d[4] = 0x21;
    d[5] = 1;
    PutU16(d, 6, static_cast<std::uint16_t>(speed));
    d[8] = 0;
    PutU16(d, 9, 0x0102);
    PutU16(d, 11, 0x0304);
    d[13] = 55;
    d.resize(length);
    return d;
  };
  // Broadcast or own previous controller queues nothing. A 13-byte answer leaves user load at 0.
  // Speed is clamped into 0 to 1000, and the knob follows it because the slot is selected. Control
  // taken from another controller sends that controller a release.
  const std::vector<Case> cases = {
      {"state", answer(kRfBroadcastAddress, 456, 14), 456, 0, 0x0102, 55, 456, {}},
      {"own address", answer(kController, 456, 14), 456, 0, 0x0102, 55, 456, {}},
      {"user load missing", answer(kRfBroadcastAddress, 456, 13), 456, 0, 0x0102, 0, 456, {}},
      {"negative speed", answer(kRfBroadcastAddress, -5, 14), 0, 0, 0x0102, 55, 0, {}},
      {"speed too high", answer(kRfBroadcastAddress, 1200, 14), 1000, 0, 0x0102, 55, 1000, {}},
      {"taken from another",
       answer(kOtherController, 100, 14),
       100,
       0,
       0x0102,
       55,
       100,
       {COMMAND_RELEASE_CONTROL}},
      // Five bytes: no state of its own, so ours is sent and nothing is read.
      {"short", answer(kOtherController, 100, 5), 333, 1, 0, 0, 7, {COMMAND_SET_DATA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    radio->Engine.Reset();
    // Freeing and re-adding gives each case a fresh slot, with direction 1 and nothing else set.
    control.LocomotiveSlotFree(0x101);
    LocomotiveSlot& loco = Add(0x101);
    loco.Speed = 333;
    Select(loco);
    // Seven marks the knob as untouched, which the short case expects to remain.
    knobValue = 7;
    loco.TakeControlPending = 1;
    Reply(loco, COMMAND_TAKE_CONTROL, true, c.data);
    EXPECT_EQ(loco.TakeControlPending, 0);
    EXPECT_EQ(loco.ControlHandle, 0x21);
    EXPECT_EQ(loco.Speed, c.speed);
    EXPECT_EQ(loco.Direction, c.direction);
    EXPECT_EQ(loco.Functions, c.functions);
    EXPECT_EQ(loco.UserLoad, c.userLoad);
    // Every accepted answer ends with PushState 0.
    EXPECT_EQ(loco.PushState, 0);
    EXPECT_EQ(knobValue, c.knob);
    std::vector<std::uint8_t> sent;
    for (const RfCommandSlot& s : Queued()) sent.push_back(s.command);
    EXPECT_EQ(sent, c.sent);
    if (c.sent == std::vector<std::uint8_t>{COMMAND_RELEASE_CONTROL}) {
      // The release goes to the old controller as a hand controller, naming our locomotive's
      // address in its first four data bytes.
      EXPECT_EQ(Queued()[0].address, kOtherController);
      EXPECT_EQ(Queued()[0].kind, kRfHandController);
      EXPECT_EQ(GetU32(Queued()[0].data, 0), 0x101u);
    }
    if (c.sent == std::vector<std::uint8_t>{COMMAND_SET_DATA}) {
      // The short answer still sets handle 0x21 from byte 4. The slot's own state is sent back:
      // handle, a 0 byte, speed 333 as 0x4D, 0x01, direction 1, then three zero bytes.
      EXPECT_EQ(DataOf(Queued()[0]), (Bytes{0x21, 0, 0x4D, 0x01, 1, 0, 0, 0}));
    }
  }
}

TEST_F(ProductControlTest, TakeControlRefusalNamesItsReason) {
  struct Case {
    Bytes data;
    std::uint16_t status;
    std::uint8_t reportedCount;
  };
  // Bad-link refusal: reason 11, a count of 2, then two 4-byte member addresses starting at byte
  // 2.
  Bytes badLink{11, 2};
  badLink.resize(10);
  PutU32(badLink, 2, 0x201);
  PutU32(badLink, 6, 0x202);
  // The first byte is the reason: 7 and 13 mean busy, 10 a bad password, 11 a bad link. Reason 12
  // and an empty refusal leave SlotStatus at 0. A count of 200 still marks a bad link but reports
  // no members.
  const std::vector<Case> cases = {
      {{7}, kSlotBusy, 0},
      {{13}, kSlotBusy, 0},
      {{10}, kSlotBadPassword, 0},
      {badLink, kSlotBadLink, 2},
      {{11, 200}, kSlotBadLink, 0},  // a list no link can hold
      {{12}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.empty() ? -1 : c.data[0]);
    // ReportedLink is cleared so each case's count stands alone.
    control.ReportedLink = {};
    control.LocomotiveSlotFree(0x101);
    LocomotiveSlot& loco = Add(0x101);
    loco.TakeControlPending = 1;
    Reply(loco, COMMAND_TAKE_CONTROL, false, c.data);
    EXPECT_EQ(loco.TakeControlPending, 0);
    EXPECT_EQ(loco.SlotStatus, c.status);
    EXPECT_EQ(control.ReportedLink.count, c.reportedCount);
  }
  // Events are never cleared in the loop, so this checks that none of the seven refusals raised
  // the taken-away event.
  EXPECT_EQ(control.LocomotiveEvents & kEventControlTakenAway, 0) << "an empty NAK names no reason";
}

TEST_F(ProductControlTest, PingAnswersFillTheStatusOrRetakeTheLocomotive) {
  LocomotiveSlot& selected = Add(0x101);
  LocomotiveSlot& other = Add(0x102);
  Select(selected);
  // Fault word from bytes 0 and 1, low byte first (0x81, 0 gives 0x0081). Then percent, voltage,
  // hold flag, level and the two status percentages, one byte each.
  Reply(selected, COMMAND_PING, true, {0x81, 0, 45, 80, 1, 100, 20, 30});
  const LocomotiveStatus& s = control.LocomotiveStatus;
  EXPECT_EQ(s.FaultWord, 0x0081);
  EXPECT_EQ(s.PercentReading, 45);
  EXPECT_EQ(s.VoltageReading, 80);
  EXPECT_EQ(s.HoldFlag, 1);
  EXPECT_EQ(s.LevelReading, 100);
  EXPECT_EQ(s.StatusPercent1, 20);
  EXPECT_EQ(s.StatusPercent2, 30);
  // Percentages come only with all eight bytes; another locomotive's status is not kept.
  Reply(selected, COMMAND_PING, true, {0, 0, 46, 80, 0, 100});
  EXPECT_EQ(s.PercentReading, 46);
  EXPECT_EQ(s.StatusPercent1, 0);
  EXPECT_EQ(s.StatusPercent2, 0);
  Reply(other, COMMAND_PING, true, {0, 0, 99, 80, 0, 100, 1, 1});
  EXPECT_EQ(s.PercentReading, 46);

  // A locomotive that lost its controller is taken again and gets our state
  // even when it says it has one.
  other.Speed = 250;
  other.ControlHandle = 3;
  // A refused PING that starts with 1 makes the slot retake control: PushState 1, a pending take
  // control and that command queued.
  Reply(other, COMMAND_PING, false, {1});
  EXPECT_EQ(other.PushState, 1);
  EXPECT_EQ(other.TakeControlPending, 1);
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(Queued()[0].command, COMMAND_TAKE_CONTROL);
  radio->Engine.Reset();
  // The answer carries handle 4 and a speed of 0. With PushState set, the slot keeps speed 250 and
  // pushes it as 0xFA, 0, followed by direction 1.
  Bytes ack(14, 0);
  ack[4] = 4;
  ack[5] = 1;
  Reply(other, COMMAND_TAKE_CONTROL, true, ack);
  EXPECT_EQ(other.Speed, 250);
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(DataOf(Queued()[0]), (Bytes{4, 0, 0xFA, 0, 1, 0, 0, 0}));
}

TEST_F(ProductControlTest, LinkReportsUpToNineMembersAreKept) {
  LocomotiveSlot& loco = Add(0x101);
  // Link report reply: type 4, linked flag, member count, then 4-byte addresses.
  Bytes three{4, 1, 3};
  for (std::uint32_t a : {0x101u, 0x102u, 0x103u}) {
    three.resize(three.size() + 4);
    PutU32(three, three.size() - 4, a);
  }
  Reply(loco, COMMAND_GET_DATA, true, three);
  EXPECT_NE(control.LocomotiveEvents & kEventLinkReport, 0);
  EXPECT_EQ(control.ReportedLink.linked, 1);
  ASSERT_EQ(control.ReportedLink.count, 3);
  EXPECT_EQ(control.ReportedLink.addresses[2], 0x103u);

  control.LocomotiveEvents = 0;
  // A count of 10 is over the nine kept, a refusal is ignored, and type 3 is no link report. So
  // none of them raises an event or touches the three addresses kept.
  Reply(loco, COMMAND_GET_DATA, true, {4, 1, 10});
  Reply(loco, COMMAND_GET_DATA, false, {4, 0, 0});
  Reply(loco, COMMAND_GET_DATA, true, {3, 0, 0});
  EXPECT_EQ(control.LocomotiveEvents, 0);
  EXPECT_EQ(control.ReportedLink.count, 3);
}

// File lists are kept as [n][ids] (sounds) or [n][ids][attributes] while
// they fit the 32 bytes kept; a file name the same way, each with its mark.
TEST_F(ProductControlTest, FileListsThatFitAndFileNamesAreKept) {
  LocomotiveSlot& loco = Add(0x101);
  struct Case {
    Bytes reply;
    bool kept;
    Bytes start;
  };
  // A 31-id sound list with its count needs 32 bytes. Since the byte after a kept list is zeroed,
  // it does not fit.
  Bytes thirtyOne{0, 31};
  thirtyOne.resize(2 + 31, 7);
  // Sixteen ids with sixteen attributes plus the count is 33 bytes, so it is not kept.
  Bytes sixteen{1, 16};
  sixteen.resize(2 + 32, 7);
  for (const Case& c :
       {Case{{0, 2, 4, 9}, true, {2, 4, 9, 0}}, Case{{1, 2, 4, 9, 1, 2}, true, {2, 4, 9, 1, 2, 0}},
        Case{{2, 1, 3, 0}, true, {1, 3, 0, 0}}, Case{thirtyOne, false, {}},
        Case{sixteen, false, {}}}) {
    loco.SlotStatus = 0;
    // Filling with 0xEE shows that the zero after a kept list was written, not left over.
    control.LocomotiveDataReply.fill(0xEE);
    Reply(loco, COMMAND_GET_DATA, true, c.reply);
    EXPECT_EQ((loco.SlotStatus & kSlotFileListArrived) != 0, c.kept) << int(c.reply[0]);
    if (c.kept) {
      EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), control.LocomotiveDataReply.begin()));
    }
  }
  // A 40-character name is longer than the 31 characters kept.
  Bytes name(40, 'x');
  Reply(loco, COMMAND_FILE_IO_GET_FILE_NAME, true, name);
  EXPECT_NE(loco.SlotStatus & kSlotFileNameArrived, 0);
  EXPECT_EQ(control.LocomotiveDataReply[30], 'x');
  EXPECT_EQ(control.LocomotiveDataReply[31], 0) << "31 characters and the terminator";
}

// A definition goes out after the new version, which replaces an older one
// still queued; the table is marked for the next save.
TEST_F(ProductControlTest, ADefinitionIsSentUnderANewVersion) {
  LocomotiveSlot& loco = Add(0x101);
  Select(loco);
  loco.ControlHandle = 5;
  // Two sends carry the version from 0x01FF to 0x0201.
  control.ButtonSetupVersion = 0x01FF;
  control.ButtonDefinitions[3].ButtonType = 2;
  control.SendButtonDefinition(3);
  control.SendButtonDefinition(3);
  EXPECT_TRUE(control.ButtonSetupChanged);
  EXPECT_EQ(control.ButtonSetupVersion, 0x0201);
  std::vector<Bytes> sent;
  for (const RfCommandSlot& q : Queued()) sent.push_back(DataOf(q));
  // One version command and two definitions are queued. A plain send does not replace its own
  // earlier definition, but the newer version takes the old one's place at the head.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Bytes{5, 11, 0x01, 0x02}));
  EXPECT_EQ(sent[1].size(), 3 + ButtonDefinition::kBytes);
  // Definition data: handle, 12, button index, then the definition bytes, starting with ButtonType
  // 2.
  EXPECT_EQ((Bytes{sent[1][0], sent[1][1], sent[1][2], sent[1][3]}), (Bytes{5, 12, 3, 2}));
}

// A slider moving sends the button at every step: the newest value takes the
// place of the one still queued, another button's send stays.
TEST_F(ProductControlTest, ALiveDefinitionReplacesItsOwnQueuedOne) {
  LocomotiveSlot& loco = Add(0x101);
  Select(loco);
  loco.ControlHandle = 5;
  control.SendButtonDefinition(4);
  // 81 live sends for button 3, every one but the first replacing the queued definition.
  for (std::uint8_t brightness = 20; brightness <= 100; ++brightness) {
    control.ButtonDefinitions[3].ButtonParameter3 = brightness;
    control.SendButtonDefinition(3, ProductControl::ButtonSend::Live);
  }
  control.ButtonDefinitions[5].ButtonParameter3 = 40;
  control.SendButtonDefinition(5, ProductControl::ButtonSend::Live);
  std::vector<Bytes> definitions;
  for (const RfCommandSlot& q : Queued()) {
    // Byte 1 set to 12 marks a definition, which leaves out the version commands that the sends
    // also queue.
    if (DataOf(q)[1] == 12) definitions.push_back(DataOf(q));
  }
  ASSERT_EQ(definitions.size(), 3u);
  std::vector<int> buttons;
  for (const Bytes& d : definitions) buttons.push_back(d[2]);
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (std::vector<int>{3, 4, 5}));
  for (const Bytes& d : definitions) {
    if (d[2] != 3) continue;
    EXPECT_EQ(ReadButtonDefinitionBytes(std::span(d).subspan(3)).ButtonParameter3, 100)
        << "the newest value";
  }
}

// "Not the controlling device" counts only from the locomotive the knob
// drives: the selected one, or the lead of its link.
TEST_F(ProductControlTest, ControlTakenAwayOnlyByTheDrivenLocomotive) {
  LocomotiveSlot& lead = Add(0x101);
  LocomotiveSlot& follower = Add(0x102);
  LocomotiveSlot& alone = Add(0x103);
  control.LinkSet(0x101, 0x101, 0x102);
  control.LinkSet(0x102, 0x101, 0);
  struct Case {
    LocomotiveSlot* selected;
    LocomotiveSlot* replying;
    bool takenAway;
  };
  // Trace: the lead answering counts whether it or its follower is selected. The follower counts
  // for nobody. A lone slot counts only when selected, and with nothing selected no answer counts.
  for (const Case& c :
       {Case{&follower, &lead, true}, Case{&lead, &lead, true}, Case{&follower, &follower, false},
        Case{&lead, &alone, false}, Case{&alone, &alone, true}, Case{nullptr, &alone, false}}) {
    control.LocomotiveEvents = 0;
    control.SelectedLocomotive = c.selected;
    // A refused SET_DATA starting with 0 is the "not the controlling device" answer.
    Reply(*c.replying, COMMAND_SET_DATA, false, {0});
    EXPECT_EQ((control.LocomotiveEvents & kEventControlTakenAway) != 0, c.takenAway)
        << c.replying->SlotAddress;
  }

  // The control-taken-away check lets the whole link go and says so.
  control.SelectedLocomotive = &follower;
  knobTarget = &lead.Speed;
  control.LocomotiveEvents = kEventControlTakenAway;
  // The event is handled on this step even though the timer flag is not raised.
  control.ProductControlStep();
  EXPECT_EQ(control.SelectedLocomotive, nullptr);
  EXPECT_EQ(knobTarget, nullptr);
  EXPECT_EQ(lead.InUse, 0);
  EXPECT_EQ(follower.InUse, 0);
  // The unlinked slot stays; only the selected locomotive's link is released.
  EXPECT_EQ(alone.InUse, 1);
  EXPECT_EQ(panel.messages.back(), "Control taken away!");
  EXPECT_EQ(control.ControlSequence, CONTROL_LINK_BUILD);
}

TEST_F(ProductControlTest, AReplyForASlotGivenToAnotherLocomotiveOnlyShowsItAnswers) {
  LocomotiveSlot& loco = Add(0x101);
  loco.Responding = 0;
  loco.TakeControlPending = 1;
  RfCommandSlot sent;
  // 0x999 is not the slot's address, so the reply is taken only as a sign of life.
  sent.address = 0x999;
  sent.command = COMMAND_TAKE_CONTROL;
  sent.productIndex = loco.SlotIndex;
  sent.replyType = COMMAND_ACKNOWLEDGE_OK;
  sent.replyLength = 14;
  sent.replyData[4] = 9;
  control.RfReply(sent);
  EXPECT_EQ(loco.Responding, 1);
  EXPECT_EQ(loco.TakeControlPending, 1);
  EXPECT_EQ(loco.ControlHandle, 0);
}

TEST_F(ProductControlTest, RouteMemoryAndSilenceGoToTheSlot) {
  LocomotiveSlot& first = Add(0x101);
  LocomotiveSlot& second = Add(0x102);
  // RfTargetRoutes returns pointers into the slot's own route fields, so the radio updates them in
  // place.
  EXPECT_EQ(control.RfTargetRoutes(1).lastGoodRoute, &second.LastGoodRoute);
  EXPECT_EQ(control.RfTargetRoutes(1).rotation, &second.RouteRotation);
  // Index 24 is past the 24-slot table and maps to slot 0.
  EXPECT_EQ(control.RfTargetRoutes(24).lastGoodRoute, &first.LastGoodRoute);
  control.RfMarkNotResponding(0x102);
  EXPECT_EQ(second.Responding, 0);
  EXPECT_EQ(first.Responding, 1);
  first.PingRegistered = second.PingRegistered = 1;
  control.RfClearPingRegistrations();
  EXPECT_EQ(first.PingRegistered + second.PingRegistered, 0);
}

// A take control the full queue refuses is failed at once.
TEST_F(ProductControlTest, ARefusedTakeControlDoesNotStayPending) {
  LocomotiveSlot& loco = Add(0x101);
  // Pings are queued until RfQueueCommand stops returning 1, which leaves no room for the take
  // control.
  while (radio->Engine.RfQueueCommand(0x999, COMMAND_PING, {}, false, false, 0, kRfHandController,
                                      0, 0, 0) == 1) {
  }
  control.TakeControl(loco, false);
  EXPECT_EQ(loco.TakeControlPending, 0);
  // The refused request also marks the locomotive as not responding.
  EXPECT_EQ(loco.Responding, 0);
}

TEST_F(ProductControlTest, KnobDrivesTheSelectedLocomotiveAndKeepsItMoving) {
  LocomotiveSlot& loco = Add(0x101);
  loco.ControlHandle = 5;
  Select(loco);
  loco.TakeControlPending = 1;
  loco.Speed = 100;
  // With the take control pending, a speed change queues nothing.
  control.SpeedChanged();
  EXPECT_TRUE(Queued().empty()) << "nothing while the take control is pending";
  loco.TakeControlPending = 0;
  loco.Speed = 0;
  control.SpeedChanged();
  // At speed 0 no PING registration is made.
  EXPECT_EQ(loco.PingRegistered, 0) << "standing still needs no PING";
  loco.Speed = 100;
  control.SpeedChanged();
  EXPECT_EQ(loco.PingRegistered, 1);
  EXPECT_EQ(radio->Engine.ConstantUpdateCount(), 1);
  // The single queued speed holds handle 5, 3, then 100 low byte first.
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(DataOf(Queued()[0]), (Bytes{5, 3, 100, 0}));
}

// A stopped locomotive kept in contact but no longer selected is let go ten
// seconds after it stopped; one that moves again stays.
TEST_F(ProductControlTest, IdleLocomotivesAreLetGo) {
  LocomotiveSlot& idle = Add(0x101);
  LocomotiveSlot& moving = Add(0x102);
  LocomotiveSlot& selected = Add(0x103);
  // Each slot is selected in turn and moved, so all three get a PING registration. Selection ends
  // on the third.
  for (LocomotiveSlot* slot : {&idle, &moving, &selected}) {
    slot->Speed = 100;
    knobTarget = &slot->Speed;
    Select(*slot);
    control.SpeedChanged();
  }
  Tick();
  idle.Speed = moving.Speed = selected.Speed = 0;
  for (int tick = 0; tick < 99; ++tick) Tick();
  EXPECT_EQ(idle.InUse, 1);
  // Moving again on the 100th tick keeps that slot.
  moving.Speed = 10;
  Tick();
  EXPECT_EQ(idle.InUse, 0);
  EXPECT_EQ(idle.PingRegistered, 0);
  EXPECT_EQ(moving.InUse, 1);
  EXPECT_EQ(selected.InUse, 1);
  // The idle slot's constant update goes with it, leaving two.
  EXPECT_EQ(radio->Engine.ConstantUpdateCount(), 2);
}

TEST_F(ProductControlTest, ReleasingPingsAndReleasingAll) {
  LocomotiveSlot& a = Add(0x101);
  LocomotiveSlot& b = Add(0x102);
  for (LocomotiveSlot* slot : {&a, &b}) {
    slot->Speed = 100;
    Select(*slot);
    control.SpeedChanged();
  }
  ASSERT_EQ(radio->Engine.ConstantUpdateCount(), 2);

  // The main page's release forgets the registrations but not the updates.
  control.ReleasePingRegistrations();
  EXPECT_EQ(a.PingRegistered + b.PingRegistered, 0);
  EXPECT_EQ(radio->Engine.ConstantUpdateCount(), 2);
  EXPECT_EQ(a.InUse, 1);

  // Releasing all removes them too.
  control.ReleaseAll();
  EXPECT_EQ(radio->Engine.ConstantUpdateCount(), 0);
  EXPECT_EQ(a.InUse + b.InUse, 0);
  EXPECT_EQ(control.SelectedLocomotive, nullptr);
  EXPECT_EQ(knobTarget, nullptr);
}

TEST_F(ProductControlTest, StopAllStopsEveryKeptLocomotiveTwoAPass) {
  std::vector<LocomotiveSlot*> kept;
  for (ProductAddress a = 0x101; a <= 0x105; ++a) {
    LocomotiveSlot& slot = Add(a);
    // Each handle is the low byte of its address, 1 to 5, which the stop commands carry.
    slot.ControlHandle = static_cast<std::uint8_t>(a);
    slot.Speed = 300;
    Select(slot);
    control.SpeedChanged();
    kept.push_back(&slot);
  }
  // This slot is added but never moved through SpeedChanged, so stop-all leaves its speed alone.
  LocomotiveSlot& unkept = Add(0x106);
  unkept.Speed = 50;
  knobValue = 300;
  // Only the stop commands will be queued from here on.
  radio->Engine.Reset();

  control.StopAllLocomotives();
  EXPECT_EQ(knobValue, 0);
  // knobTarget still points at the last selected slot's speed, so this checks that slot too.
  EXPECT_EQ(*knobTarget, 0);
  for (const LocomotiveSlot* slot : kept) EXPECT_EQ(slot->Speed, 0);
  EXPECT_EQ(unkept.Speed, 50);
  control.ProductControlStep();
  // Two stop commands go out per step: 2 after the first step, then 4, then 5.
  EXPECT_EQ(Queued().size(), 2u);
  control.ProductControlStep();
  control.ProductControlStep();
  EXPECT_FALSE(control.StopAllRunning());
  const std::vector<RfCommandSlot> queued = Queued();
  ASSERT_EQ(queued.size(), 5u);
  for (std::size_t i = 0; i < queued.size(); ++i) {
    EXPECT_EQ(queued[i].command, COMMAND_STOP_ALL);
    EXPECT_EQ(DataOf(queued[i]), (Bytes{static_cast<std::uint8_t>(0x101 + i)}));
  }
}

TEST_F(ProductControlTest, ARemoteReleaseFlagsTheSelectedLinkOrLetsOthersGo) {
  LocomotiveSlot& lead = Add(0x101);
  LocomotiveSlot& follower = Add(0x102);
  LocomotiveSlot& other = Add(0x103);
  control.LinkSet(0x101, 0x101, 0x102);
  control.LinkSet(0x102, 0x101, 0);
  control.SelectedLocomotive = &lead;
  // 0x102 is in the selected lead's link, so its release is taken as control taken away.
  control.ReleaseControlReceived(0x102);
  EXPECT_NE(control.LocomotiveEvents & kEventControlTakenAway, 0);
  control.LocomotiveEvents = 0;
  // A release for an unselected, unlinked slot frees it without any event.
  control.ReleaseControlReceived(0x103);
  EXPECT_EQ(control.LocomotiveEvents, 0);
  EXPECT_EQ(other.InUse, 0);
  EXPECT_EQ(follower.InUse, 1);
  control.ReleaseControlReceived(0x999);
  EXPECT_EQ(control.LocomotiveEvents, 0);
}

}  // namespace
}  // namespace zk::test
