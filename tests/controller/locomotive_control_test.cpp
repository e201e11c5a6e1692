// Whole controllers on one virtual air taking control of simulated
// locomotives, driving them, linking them and losing them to each other,
// driven through the controller's calls as the locomotive pages make them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr std::uint32_t kFirstController = 0x12345678;
constexpr std::uint32_t kSecondController = 0x12345679;
constexpr std::uint32_t kBigBoy = 0x00AB0001;
constexpr std::uint32_t kDoodlebug = 0x00AB0002;
constexpr std::uint32_t kPacific = 0x00AB0003;
constexpr std::uint32_t kMogul = 0x00AB0004;
constexpr std::uint32_t kAbsent = 0x00AB00FF;

// A locomotive that keeps every command it carried out.
class RecordingLocomotive final : public SimulatedLocomotive {
 public:
  using SimulatedLocomotive::SimulatedLocomotive;

  struct Done {
    std::uint32_t source;
    std::uint8_t sequence;
    std::uint8_t code;
    std::vector<std::uint8_t> data;
    std::uint64_t at;
  };
  std::vector<Done> done;

  // SET_DATA of `item` that came from `source`.
  int SetData(std::uint32_t source, std::uint8_t item) const {
    int n = 0;
    for (const Done& d : done) {
      n += d.source == source && d.code == COMMAND_SET_DATA && d.data.size() > 1 &&
           d.data[1] == item;
    }
    return n;
  }

 private:
  void Executed(const ProductCommand& command) override {
    done.push_back({command.source, command.sequence, command.code,
                    std::vector<std::uint8_t>(command.data.begin(), command.data.end()), Now()});
  }
};

ProductDescription Locomotive(std::uint32_t address, const char* name, const char* model,
                              const char* password = "") {
  ProductDescription spec;
  spec.kind = SimulatedLocomotive::kKind;
  spec.address = address;
  spec.name = name;
  spec.model = model;
  spec.password = password;
  spec.picture = "KE Loco";
  return spec;
}

ProductRecord RecordOf(const ProductDescription& spec) {
  ProductRecord record;
  record.Address = spec.address;
  record.Kind = PRODUCT_LOCOMOTIVE;
  CopyText(record.Model, spec.model.c_str());
  CopyText(record.Name, spec.name.c_str());
  CopyText(record.PictureName, spec.picture.c_str());
  CopyText(record.Password, spec.password.c_str());
  return record;
}

class LocomotiveControlTest : public test::ControllerFixture {
 protected:
  Controller& AddController(ControllerServices services, std::uint32_t identity) {
    WorldController* node = world_.AddController(services, identity);
    EXPECT_NE(node, nullptr);
    Run(100);
    return node->Controller;
  }
  Controller& First() {
    if (first_ == nullptr) {
      first_ = &AddController({host_, guard_, storage_, disk_}, kFirstController);
    }
    return *first_;
  }
  // A finger on the centre of a button of the page's layout, pressed and
  // let go, with the world running on.
  void TapOn(Controller& c, const char* layout, int record) {
    c_ = &c;
    const Widget w = Record(layout, record);
    TouchInput& t = c.Touch;
    t.TouchX = t.TouchDownX = static_cast<std::int16_t>(w.x + w.width / 2);
    t.TouchY = t.TouchDownY = static_cast<std::int16_t>(w.y + w.height / 2);
    t.TouchState = 0;
    t.TouchPending = 1;
    world_.Step();
    t.TouchState = 1;
    t.TouchPending = 1;
    world_.Step();
    Run(210);
  }
  RecordingLocomotive& AddLocomotive(const ProductDescription& spec) {
    specs_.push_back(spec);
    return world_.AddProduct<RecordingLocomotive>(spec);
  }
  const ProductDescription& SpecOf(std::uint32_t address) const {
    for (const ProductDescription& spec : specs_) {
      if (spec.address == address) return spec;
    }
    return specs_.front();
  }

  void Run(int ms) { world_.RunMs(static_cast<std::uint64_t>(ms)); }
  // Steps until `done` holds; false when `limitMs` of controller time went by first.
  bool RunUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const std::uint64_t end = world_.Now() + static_cast<std::uint64_t>(limitMs);
    while (!done()) {
      if (world_.Now() >= end) return false;
      world_.Step();
    }
    return true;
  }

  // As the selection page does: load the locomotive into a slot and pick it.
  static LocomotiveSlot& Pick(Controller& c, const ProductRecord& record) {
    LocomotiveSlot* slot = c.Control.LocomotiveSlotAdd(record);
    EXPECT_NE(slot, nullptr);
    c.Control.PickLocomotive(*slot);
    return *slot;
  }
  LocomotiveSlot& Pick(Controller& c, std::uint32_t address) {
    return Pick(c, RecordOf(SpecOf(address)));
  }
  // Control is taken: the knob drives the locomotive (the lead of its link).
  static bool Driven(const Controller& c, const LocomotiveSlot& lead) {
    return c.KnobTarget == &lead.Speed;
  }
  // The sequence is done with a link whose lead answered.
  static bool LinkTaken(const Controller& c, const LocomotiveSlot& lead) {
    return c.Control.LinkSize(lead) > 0 && c.Control.ControlSequence == CONTROL_IDLE &&
           (lead.SlotStatus & kSlotConnecting) == 0;
  }
  // Picks the locomotive and waits until control is taken (true) or refused.
  bool TakeControl(Controller& c, std::uint32_t address) {
    return TakeControl(c, RecordOf(SpecOf(address)));
  }
  bool TakeControl(Controller& c, const ProductRecord& record) {
    LocomotiveSlot& slot = Pick(c, record);
    world_.Step();
    const bool ended =
        RunUntil([&] { return Driven(c, slot) || c.Control.SelectedLocomotive == nullptr; });
    EXPECT_TRUE(ended);
    if (!Driven(c, slot)) return false;
    Run(60);  // the knob binding loads the knob from its new target
    return true;
  }
  // The knob turned to `value`, then time for the binding to send it.
  void Turn(Controller& c, std::uint16_t value, int ms = 60) {
    c.KnobValue = value;
    Run(ms);
  }
  static bool Showing(const Controller& c, const std::string& text) {
    return c.Pages.CurrentPage == kPageInformation && c.AllPages.Information.Message() == text;
  }
  static int Pings(const Controller& c) {
    int n = 0;
    for (int i = 0; i < c.Radio->Engine.ConstantUpdateCount(); ++i) {
      n += c.Radio->Engine.ConstantUpdate(i).command == COMMAND_PING;
    }
    return n;
  }
  // Writes the product list of `c` with these locomotives.
  void ListLocomotives(Controller& c, const std::vector<std::uint32_t>& addresses) {
    std::vector<std::uint8_t> data(2 + addresses.size() * ProductRecord::kSize);
    PutU16(data, 0, static_cast<std::uint16_t>(addresses.size()));
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      RecordOf(SpecOf(addresses[i]))
          .ToBytes(
              std::span(data).subspan(2 + i * ProductRecord::kSize).first<ProductRecord::kSize>());
    }
    Controller* saved = c_;
    c_ = &c;
    WriteStorageFile(ProductList::kFileName, ProductList::kFileName, ProductList::kFileVersion,
                     data);
    c_ = saved;
  }

  VirtualWorld world_;
  Controller* first_ = nullptr;
  std::vector<ProductDescription> specs_;
};

TEST_F(LocomotiveControlTest, TakesControlDrivesKeepsAndLetsAnIdleLocomotiveGo) {
  RecordingLocomotive& loco = AddLocomotive(Locomotive(kBigBoy, "Big Boy 4014", "VD-3S", "1234"));
  Controller& c = First();
  ASSERT_TRUE(TakeControl(c, kBigBoy));
  LocomotiveSlot& slot = *c.Control.SelectedLocomotive;
  EXPECT_EQ(c.KnobTarget, &slot.Speed);
  EXPECT_EQ(slot.PingRegistered, 1);
  EXPECT_EQ(Pings(c), 1);
  EXPECT_EQ(loco.Controller(), kFirstController);
  EXPECT_EQ(slot.ControlHandle, loco.ControlHandle());
  EXPECT_EQ(slot.SlotStatus & kSlotConnecting, 0);

  // The wheel runs up in notches; the locomotive ends at the knob's last value.
  for (std::uint16_t value = 10; value <= 450; value += 10) Turn(c, value, 10);
  Turn(c, 455, 300);
  EXPECT_EQ(loco.Speed(), 455);
  EXPECT_LT(loco.SetData(kFirstController, 3), 45) << "a burst of notches is coalesced";

  slot.Direction ^= 1;
  c.Control.SendDirection(slot);
  slot.Functions |= 0x0005;
  c.Control.SendFunction(slot, 0);
  c.Control.SendFunction(slot, 2);
  Run(300);
  EXPECT_EQ(loco.Direction(), 0);
  EXPECT_EQ(loco.Functions(), 0x0005);

  // The PINGs keep it: half a minute later it is still ours and answering.
  Run(30000);
  EXPECT_EQ(loco.Controller(), kFirstController);
  EXPECT_EQ(slot.Responding, 1);
  EXPECT_EQ(c.Control.LocomotiveStatus.PercentReading, 45);

  // Stopped and left: ten seconds later the slot is free and the PINGs stop;
  // after that the locomotive names nobody as its controller.
  Turn(c, 0, 300);
  c.Pages.RequestedPage = kPageMain;
  c.Control.LeaveLocomotivePages();
  EXPECT_EQ(c.Control.SelectedLocomotive, nullptr);
  EXPECT_EQ(c.KnobTarget, nullptr);
  Run(9000);
  EXPECT_EQ(slot.InUse, 1) << "let go only ten seconds after its speed reached 0";
  Run(1500);
  EXPECT_EQ(slot.InUse, 0);
  EXPECT_EQ(Pings(c), 0);
  Run(6000);
  EXPECT_EQ(loco.Controller(), SimulatedControl::kNobody);
  EXPECT_EQ(loco.Speed(), 0);
}

// The home button from a page of the locomotive group lets the locomotive
// go; moving within the group keeps it.
TEST_F(LocomotiveControlTest, HomeFromALocomotivePageLetsTheLocomotiveGo) {
  AddLocomotive(Locomotive(kBigBoy, "Big Boy 4014", "VD-3S"));
  Controller& c = First();
  ASSERT_TRUE(TakeControl(c, kBigBoy));
  c.Pages.RequestedPage = kPageKeyboardNumeric;
  c.Control.LeaveLocomotivePages();
  Run(200);
  ASSERT_EQ(c.Pages.CurrentPage, kPageKeyboardNumeric);
  EXPECT_NE(c.Control.SelectedLocomotive, nullptr);
  c.GoHome();
  EXPECT_EQ(c.Control.SelectedLocomotive, nullptr);
  EXPECT_EQ(c.KnobTarget, nullptr);
}

TEST_F(LocomotiveControlTest, RefusalsEndWithTheirMessage) {
  struct Case {
    const char* password;  // the one the controller knows
    std::uint32_t address;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"4321", kBigBoy, "Take Control Denied: Bad Password"},
      {"", kAbsent,
       "Error - Loco not responding to radio signal. Be sure loco is powered up and in radio "
       "range."},
  };
  AddLocomotive(Locomotive(kBigBoy, "Big Boy 4014", "VD-3S", "1234"));
  Controller& c = First();
  for (const Case& t : cases) {
    SCOPED_TRACE(t.message);
    EXPECT_FALSE(TakeControl(c, RecordOf(Locomotive(t.address, "Asked", "VD-3S", t.password))));
    Run(200);
    EXPECT_TRUE(Showing(c, t.message)) << c.AllPages.Information.Message();
    EXPECT_EQ(c.KnobTarget, nullptr);
    EXPECT_EQ(Pings(c), 0);
    c.Pages.RequestedPage = kPageStart;
    Run(200);
  }
}

TEST_F(LocomotiveControlTest, ReleaseAllFreesEverySlotAndStopsThePings) {
  AddLocomotive(Locomotive(kBigBoy, "Big Boy 4014", "VD-3S"));
  AddLocomotive(Locomotive(kDoodlebug, "Doodlebug", "VD-2"));
  Controller& c = First();
  ASSERT_TRUE(TakeControl(c, kBigBoy));
  Turn(c, 200);
  ASSERT_TRUE(TakeControl(c, kDoodlebug));
  Turn(c, 300);
  ASSERT_EQ(Pings(c), 2);

  c.Control.ReleaseAll();
  EXPECT_EQ(c.Control.SelectedLocomotive, nullptr);
  EXPECT_EQ(c.KnobTarget, nullptr);
  EXPECT_EQ(Pings(c), 0);
  for (const LocomotiveSlot& slot : c.Control.LocomotiveSlots) EXPECT_EQ(slot.InUse, 0);
}

// Three locomotives become one link led by the first picked: the speed goes
// to the lead, which passes it on; a reverse goes to every member. A second
// controller then takes the link as the lead reports it, and the first is
// told that its locomotives were taken away.
TEST_F(LocomotiveControlTest, ALinkIsBuiltDrivenTakenByAnotherControllerAndBroken) {
  RecordingLocomotive& lead = AddLocomotive(Locomotive(kBigBoy, "Big Boy 4014", "VD-3S"));
  RecordingLocomotive& second = AddLocomotive(Locomotive(kDoodlebug, "Doodlebug", "VD-2"));
  RecordingLocomotive& third = AddLocomotive(Locomotive(kPacific, "Pacific 231", "VD-4S-G"));
  Controller& c = First();
  ASSERT_TRUE(TakeControl(c, kBigBoy));

  c.Control.StartLink();
  for (std::uint32_t address : {kBigBoy, kDoodlebug, kPacific}) {
    Pick(c, address);
    Run(20);
  }
  EXPECT_EQ(c.Control.LinkBuildPosition(), 4);
  ASSERT_TRUE(c.Control.LinkFinishAvailable());
  c.Control.FinishLink();
  LocomotiveSlot& leadSlot = *c.Control.LocomotiveSlotFind(kBigBoy);
  ASSERT_TRUE(RunUntil([&] { return Driven(c, leadSlot) && LinkTaken(c, leadSlot); }));
  EXPECT_EQ(c.Control.SelectedLocomotive, &leadSlot);
  EXPECT_EQ(c.Control.LinkSize(leadSlot), 3);
  EXPECT_EQ(c.KnobTarget, &leadSlot.Speed);
  for (const RecordingLocomotive* loco : {&lead, &second, &third}) {
    EXPECT_EQ(loco->Controller(), kFirstController);
    ASSERT_EQ(loco->Link().size(), 3u);
    EXPECT_EQ(loco->Link()[2].address, kPacific);
  }
  // Followers are taken first, so the lead's list carries their fresh handles.
  EXPECT_EQ(lead.Link()[1].handle, second.ControlHandle());
  EXPECT_EQ(lead.Link()[2].handle, third.ControlHandle());

  Turn(c, 300, 500);
  EXPECT_EQ(lead.Speed(), 300);
  EXPECT_EQ(second.Speed(), 300);
  EXPECT_EQ(third.Speed(), 300);
  EXPECT_GE(lead.SetData(kFirstController, 3), 1);
  EXPECT_EQ(second.SetData(kFirstController, 3), 0);
  EXPECT_EQ(third.SetData(kFirstController, 3), 0);
  EXPECT_EQ(second.SetData(kBigBoy, 3), 1);
  EXPECT_EQ(Pings(c), 3) << "every moving member is kept";

  c.Control.ReverseLink();
  Run(300);
  for (const RecordingLocomotive* loco : {&lead, &second, &third}) {
    EXPECT_EQ(loco->Direction(), 0);
    EXPECT_EQ(loco->SetData(kFirstController, 2), 1);
  }

  // The second controller knows all three but has none loaded: it takes the
  // link the lead reports, followers first.
  test::OwnServices otherServices(ResourceFolder());
  Controller& other = AddController(otherServices.Services(), kSecondController);
  ListLocomotives(other, {kBigBoy, kDoodlebug, kPacific});
  ASSERT_TRUE(TakeControl(other, kBigBoy));
  LocomotiveSlot& otherLead = *other.Control.SelectedLocomotive;
  EXPECT_EQ(other.Control.LinkSize(otherLead), 3);
  for (const RecordingLocomotive* loco : {&lead, &second, &third}) {
    EXPECT_EQ(loco->Controller(), kSecondController);
  }
  Run(100);
  EXPECT_EQ(other.KnobValue, 300) << "the lead's speed comes with its answer";

  // The first controller learns it at its next command to the lead.
  Turn(c, 320, 300);
  EXPECT_TRUE(Showing(c, "Control taken away!"));
  EXPECT_EQ(c.Control.SelectedLocomotive, nullptr);
  EXPECT_EQ(c.KnobTarget, nullptr);
  EXPECT_EQ(Pings(c), 0);
  for (const LocomotiveSlot& slot : c.Control.LocomotiveSlots) EXPECT_EQ(slot.InUse, 0);
  EXPECT_EQ(lead.Speed(), 300);

  // The second controller drives, then breaks the link.
  Turn(other, 0, 300);
  other.Control.UnlinkByCommand();
  Run(300);
  for (const RecordingLocomotive* loco : {&lead, &second, &third}) {
    EXPECT_TRUE(loco->Link().empty());
  }
  EXPECT_EQ(other.Control.SelectedLocomotive, &otherLead);
  EXPECT_EQ(other.Control.LinkSize(otherLead), 0);
  EXPECT_EQ(other.Control.LocomotiveSlotFind(kDoodlebug), nullptr);
  EXPECT_EQ(other.Control.LocomotiveSlotFind(kPacific), nullptr);
  Turn(other, 150, 300);
  EXPECT_EQ(lead.Speed(), 150);
  EXPECT_EQ(second.Speed(), 0);
}

TEST_F(LocomotiveControlTest, ARestartedLocomotiveIsRetakenAndGetsItsStateBack) {
  RecordingLocomotive& loco = AddLocomotive(Locomotive(kPacific, "Pacific 231", "VD-4S-G"));
  Controller& c = First();
  ASSERT_TRUE(TakeControl(c, kPacific));
  LocomotiveSlot& slot = *c.Control.SelectedLocomotive;
  Turn(c, 500, 300);
  slot.Direction = 0;
  c.Control.SendDirection(slot);
  slot.Functions = 0x0009;
  c.Control.SendFunction(slot, 0);
  c.Control.SendFunction(slot, 3);
  Run(300);
  const std::uint8_t oldHandle = loco.ControlHandle();

  loco.Restart();
  EXPECT_EQ(loco.Speed(), 0);
  EXPECT_FALSE(loco.HasController());
  ASSERT_TRUE(RunUntil([&] { return loco.HasController() && loco.Speed() == 500; }, 3000));
  EXPECT_EQ(loco.Direction(), 0);
  EXPECT_EQ(loco.Functions(), 0x0009);
  EXPECT_EQ(loco.Controller(), kFirstController);
  EXPECT_NE(loco.ControlHandle(), oldHandle);
  Run(100);
  EXPECT_EQ(slot.ControlHandle, loco.ControlHandle());
  EXPECT_EQ(c.Control.SelectedLocomotive, &slot);

  Turn(c, 520, 300);
  EXPECT_EQ(loco.Speed(), 520);
}

// A linked follower that stays silent: the controller asks whether to
// unlink, and "Yes" takes the selected locomotive alone and dissolves the
// link, whether the locomotive reported the link or only this controller
// held it.
TEST_F(LocomotiveControlTest, AFollowerThatNeverAnswersLeadsToTheUnlinkQuestion) {
  constexpr const char* kQuestion = "At least one linked locomotive did not respond. Unlink?";
  RecordingLocomotive& bigBoy = AddLocomotive(Locomotive(kBigBoy, "Big Boy 4014", "VD-3S"));
  RecordingLocomotive& doodlebug = AddLocomotive(Locomotive(kDoodlebug, "Doodlebug", "VD-2"));
  RecordingLocomotive& pacific = AddLocomotive(Locomotive(kPacific, "Pacific 231", "VD-4S-G"));
  RecordingLocomotive& mogul = AddLocomotive(Locomotive(kMogul, "Mogul 2-6-0", "VD-3"));
  Controller& c = First();

  // A link both locomotives know, whose follower then goes out of reach.
  ASSERT_TRUE(TakeControl(c, kBigBoy));
  c.Control.StartLink();
  for (std::uint32_t address : {kBigBoy, kDoodlebug}) {
    Pick(c, address);
    Run(20);
  }
  c.Control.FinishLink();
  LocomotiveSlot& reported = *c.Control.LocomotiveSlotFind(kBigBoy);
  ASSERT_TRUE(RunUntil([&] { return Driven(c, reported) && c.Control.LinkSize(reported) == 2; }));
  doodlebug.SetChannel(ControllerChannel + 1);
  c.Pages.RequestedPage = kPageStart;
  c.Control.LeaveLocomotivePages();

  // A link only this controller holds; the locomotives know of none.
  LocomotiveSlot& own = *c.Control.LocomotiveSlotAdd(RecordOf(SpecOf(kPacific)));
  c.Control.LocomotiveSlotAdd(RecordOf(SpecOf(kMogul)));
  c.Control.LinkSet(kPacific, kPacific, kMogul);
  c.Control.LinkSet(kMogul, kPacific, 0);
  mogul.SetChannel(ControllerChannel + 1);

  struct Case {
    LocomotiveSlot* lead;
    const RecordingLocomotive* locomotive;
    std::uint32_t silent;
  };
  for (const Case& t : {Case{&reported, &bigBoy, kDoodlebug}, Case{&own, &pacific, kMogul}}) {
    SCOPED_TRACE(t.lead->SlotAddress);
    c.Control.PickLocomotive(*t.lead);
    ASSERT_TRUE(RunUntil([&] { return Showing(c, kQuestion); }));
    TapOn(c, "KE PageInformation", 2);  // "Yes"
    ASSERT_TRUE(RunUntil([&] { return Driven(c, *t.lead); }));
    EXPECT_EQ(c.Control.SelectedLocomotive, t.lead);
    EXPECT_EQ(c.Control.LinkSize(*t.lead), 0);
    EXPECT_EQ(c.Control.LocomotiveSlotFind(t.silent), nullptr);
    EXPECT_EQ(t.locomotive->Controller(), kFirstController);
    EXPECT_TRUE(t.locomotive->Link().empty());
    const auto unlinkRequest = [](const RecordingLocomotive::Done& d) {
      return d.code == COMMAND_TAKE_CONTROL && d.data.size() == 19 && d.data[17] == 1;
    };
    EXPECT_TRUE(std::ranges::any_of(t.locomotive->done, unlinkRequest));
    c.Pages.RequestedPage = kPageStart;
    c.Control.LeaveLocomotivePages();
    Run(200);
  }
}

// A take control the full radio queue refuses ends in the sequence's own
// failure message, not in a connection that never completes.
TEST_F(LocomotiveControlTest, ATakeControlTheQueueRefusesEndsInItsRefusal) {
  AddLocomotive(Locomotive(kBigBoy, "Big Boy 4014", "VD-3S"));
  Controller& c = First();
  RfEngine& engine = c.Radio->Engine;
  const auto fillQueue = [&] {
    while (engine.RfQueueCommand(kAbsent, COMMAND_SET_DATA, {}, false, false, 0, kRfHandController,
                                 0, 0, 0) == 1) {
    }
  };

  // Full before the link is read: nothing can be asked of the locomotive.
  fillQueue();
  LocomotiveSlot& slot = Pick(c, kBigBoy);
  Run(300);
  EXPECT_TRUE(Showing(
      c,
      "Error - Loco not responding to radio signal. Be sure loco is powered up and in radio "
      "range."));
  EXPECT_EQ(c.Control.SelectedLocomotive, nullptr);
  ASSERT_TRUE(RunUntil([&] { return engine.NumberOfActiveCommands() == 0; }, 30000));

  // Full just when the take control is due.
  c.Pages.RequestedPage = kPageStart;
  Run(200);
  c.Control.PickLocomotive(slot);
  ASSERT_TRUE(RunUntil([&] { return c.Control.ControlSequence == CONTROL_LEAD; }));
  fillQueue();
  Run(300);
  EXPECT_TRUE(Showing(c, "Take Control Denied: Cannot Connect"));
  EXPECT_EQ(slot.TakeControlPending, 0);
  EXPECT_EQ(c.Control.ControlSequence, CONTROL_IDLE);
}

// Every fifth packet lost, some doubled or late: the locomotive still ends
// at the knob's last value and carries out no command twice.
TEST_F(LocomotiveControlTest, OnLossyAirDrivingEndsAtTheFinalValueAndNothingRunsTwice) {
  world_.Air().SetConditions({.dropPercent = 20, .duplicatePercent = 10, .maxDelayMs = 10});
  RecordingLocomotive& loco = AddLocomotive(Locomotive(kBigBoy, "Big Boy 4014", "VD-3S", "1234"));
  Controller& c = First();
  ASSERT_TRUE(TakeControl(c, kBigBoy));
  LocomotiveSlot& slot = *c.Control.SelectedLocomotive;

  std::uint32_t random = 7;
  for (int i = 0; i < 60; ++i) {
    random = random * 1103515245u + 12345u;
    Turn(c, static_cast<std::uint16_t>(random >> 16) % 1001, 20 + static_cast<int>(random % 40));
    if (i % 10 == 0) {
      slot.Functions ^= 1u << (i / 10);
      c.Control.SendFunction(slot, i / 10);
    }
  }
  slot.Direction = 0;
  c.Control.SendDirection(slot);
  Turn(c, 733, 3000);
  EXPECT_EQ(loco.Speed(), 733);
  EXPECT_EQ(loco.Direction(), 0);
  EXPECT_EQ(loco.Functions(), slot.Functions);
  EXPECT_EQ(loco.Controller(), kFirstController);
  EXPECT_GT(loco.Stats().repeats, 0u) << "the air did repeat commands";

  // A retransmission or an air duplicate comes within the repeat window;
  // sequence numbers come round only much later.
  const auto& done = loco.done;
  for (std::size_t i = 0; i < done.size(); ++i) {
    for (std::size_t j = i + 1; j < done.size() && done[j].at - done[i].at <= 2000; ++j) {
      EXPECT_FALSE(done[j].source == done[i].source && done[j].sequence == done[i].sequence &&
                   done[j].code == done[i].code)
          << "command " << int{done[i].code} << " with sequence " << int{done[i].sequence}
          << " ran twice";
    }
  }
}

}  // namespace
}  // namespace zk
