/*
 * Exercises the simulated locomotive over a virtual air: each test builds one or more
 * SimulatedLocomotive objects from a ProductDescription, reaches them through AirPeer objects, and
 * compares the raw ACK and NAK bytes that come back. A take control hands out a handle, and most
 * later commands carry that handle, so tests take control before setting data or configuration.
 * Time moves only through VirtualAir::Advance, which drives the contact timeout, store progress
 * and the motor measurement. Restart drops control and live settings, keeping what a save
 * configuration stored; DescribeState and RefusedSetting are checked directly on the object.
 */
#include "virtual/simulated_locomotive.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "products/button_definitions.h"
#include "radio/rf_commands.h"
#include "virtual/air_peer.h"

namespace zk::test {
namespace {

// kLoco, kFollower and kThird are module addresses used in link lists; the two controller
// addresses let a second controller take a module over from the first.
constexpr std::uint32_t kLoco = 0x00AB0001;
constexpr std::uint32_t kFollower = 0x00AB0002;
constexpr std::uint32_t kThird = 0x00AB0003;
constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kOtherController = 0x12345679;

// Builds a description of the simulated kind with a fixed name, which the settings test expects
// back after a restart; tests that leave the password empty take control with "".
ProductDescription Spec(std::uint32_t address, const char* model, const char* password = "") {
  ProductDescription spec;
  spec.kind = SimulatedLocomotive::kKind;
  spec.address = address;
  spec.model = model;
  spec.name = "Big Boy 4014";
  spec.password = password;
  return spec;
}

// A member of a TAKE_CONTROL list.
Bytes Member(std::uint32_t address, std::uint8_t handle) {
  // Five bytes: the address written by PutU32 at offset 0, then the handle; a link list is a count
  // byte followed by such members.
  Bytes b(5);
  PutU32(b, 0, address);
  b[4] = handle;
  return b;
}
// Packs each address in four bytes with no handle, the form in which a module reports its link in
// GET_DATA item 4 and in NAK code 11.
Bytes Addresses(std::initializer_list<std::uint32_t> addresses) {
  Bytes b;
  for (std::uint32_t address : addresses) {
    b.resize(b.size() + 4);
    PutU32(b, b.size() - 4, address);
  }
  return b;
}
// Concatenates the parts in order, used to assemble commands from a header, padding and a link
// list.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(SimulatedLocomotive, HandsOutHandlesAndNamesThePreviousController) {
  VirtualAir air;
  SimulatedLocomotive loco(air, Spec(kLoco, "VD-3S", "1234"));
  AirPeer first(air, kController, kLoco), second(air, kOtherController, kLoco);

  // A wrong password and one with an extra character both draw NAK code 10, and neither sets a
  // controller, since the next take control still reports kNobody.
  EXPECT_EQ(first.TakeControl("4321"), Nak(COMMAND_TAKE_CONTROL, {10}));
  EXPECT_EQ(first.TakeControl("12345"), Nak(COMMAND_TAKE_CONTROL, {10}));
  // A fresh module has no state of its own to report.
  Bytes answer = first.TakeControl("1234");
  // The answer is 16 bytes: ACK and command code, the previous controller at offset 2, the new
  // handle at 6, a has-state flag at 7, then the state read by the checks below.
  ASSERT_EQ(answer.size(), 16u);
  EXPECT_EQ(GetU32(answer, 2), SimulatedControl::kNobody);
  // Handles start at 1; the takeover below gets 2.
  EXPECT_EQ(answer[6], 1);
  EXPECT_EQ(answer[7], 0);
  EXPECT_EQ(loco.Controller(), kController);

  const std::uint8_t h = answer[6];
  // Speed bytes 0xC8, 0x01 read back as 456, so the pair is low byte first.
  EXPECT_EQ(first.Send({COMMAND_SET_DATA, h, 3, 0xC8, 0x01}), Ack(COMMAND_SET_DATA));
  EXPECT_EQ(first.Send({COMMAND_SET_DATA, h, 2, 0, 0}), Ack(COMMAND_SET_DATA));
  // Item 1 with bytes 4, 1 shows up in the next takeover as the function word 0x0010 at offset 11,
  // that is bit 4.
  EXPECT_EQ(first.Send({COMMAND_SET_DATA, h, 1, 4, 1}), Ack(COMMAND_SET_DATA));
  EXPECT_EQ(first.Send({COMMAND_SET_DATA, h, 5, 40}), Ack(COMMAND_SET_DATA));

  // Another controller takes it over and learns its state.
  answer = second.TakeControl("1234");
  ASSERT_EQ(answer.size(), 16u);
  // The second controller learns the first as previous controller and gets handle 2 with the
  // has-state flag set; offsets 8, 10, 11 and 15 carry what items 3, 2, 1 and 5 wrote.
  EXPECT_EQ(GetU32(answer, 2), kController);
  EXPECT_EQ(answer[6], 2);
  EXPECT_EQ(answer[7], 1);
  EXPECT_EQ(GetU16(answer, 8), 456);
  EXPECT_EQ(answer[10], 0);
  EXPECT_EQ(GetU16(answer, 11), 0x0010);
  EXPECT_EQ(answer[15], 40);

  // The old handle is refused as "not the controlling device"; PINGs from
  // anyone are still answered while the module has a controller.
  EXPECT_EQ(first.Send({COMMAND_SET_DATA, h, 3, 0, 0}), Nak(COMMAND_SET_DATA, {0}));
  EXPECT_EQ(first.Send({COMMAND_STOP_ALL, h}), Nak(COMMAND_STOP_ALL, {0}));
  EXPECT_EQ(first.Send({COMMAND_PING}).at(0), COMMAND_ACKNOWLEDGE_OK);
  EXPECT_EQ(loco.Speed(), 456);

  // Five seconds without a word from its controller: nobody is named any more.
  air.Advance(SimulatedControl::kContactMs + 1);
  EXPECT_EQ(loco.Controller(), SimulatedControl::kNobody);
  EXPECT_EQ(GetU32(first.TakeControl("1234"), 2), SimulatedControl::kNobody);
}

TEST(SimulatedLocomotive, ARestartedModuleAsksToBeTakenAgain) {
  VirtualAir air;
  SimulatedLocomotive loco(air, Spec(kLoco, "VD-3S"));
  AirPeer controller(air, kController, kLoco);
  // With an empty spec password an empty one is accepted.
  const std::uint8_t h = controller.TakeControl("").at(6);
  controller.Send({COMMAND_SET_DATA, h, 3, 100, 0});
  // Restart zeroes the speed and forgets the handle, so PING and SET_DATA from the old controller
  // draw NAK code 1 until it takes control again.
  loco.Restart();
  EXPECT_EQ(loco.Speed(), 0);
  EXPECT_EQ(controller.Send({COMMAND_PING}), Nak(COMMAND_PING, {1}));
  EXPECT_EQ(controller.Send({COMMAND_SET_DATA, h, 3, 50, 0}), Nak(COMMAND_SET_DATA, {1}));
  const Bytes answer = controller.TakeControl("");
  EXPECT_EQ(answer[7], 0) << "no state of its own after a restart";
  EXPECT_NE(answer[6], h) << "no handle comes back";
  EXPECT_NE(answer[6], 0);
}

TEST(SimulatedLocomotive, PingReportsItsStatusByModel) {
  struct Case {
    const char* model;
    std::uint8_t voltage;  // sixteen volts as the model counts it
    std::uint8_t volume;   // the sound volume, 0 without sound
  };
  // Every model gets the same fault word and item-0 data, so only the fourth and eighth bytes of
  // the PING answer vary by model.
  for (const Case& c : {Case{"VD-3S", 80, 80}, Case{"VD-3", 80, 0}, Case{"VD-4S-G", 160, 80},
                        Case{"VD-9X", 80, 0}}) {
    SCOPED_TRACE(c.model);
    VirtualAir air;
    ProductDescription spec = Spec(kLoco, c.model);
    // Fault word 0x0081 comes back low byte first as the first two PING bytes.
    spec.faults["faultWord"] = 0x0081;
    SimulatedLocomotive loco(air, spec);
    AirPeer controller(air, kController, kLoco);
    const std::uint8_t h = controller.TakeControl("").at(6);
    // Item 0 sets speed 300 (0x2C, 0x01), direction 1, functions 0 and a last byte 25, which the
    // PING answer repeats as its seventh byte.
    controller.Send({COMMAND_SET_DATA, h, 0, 0x2C, 0x01, 1, 0, 0, 25});
    EXPECT_EQ(controller.Send({COMMAND_PING}),
              Ack(COMMAND_PING, {0x81, 0x00, 30, c.voltage, 0, 100, 25, c.volume}));
  }
}

// A module keeps the link of the last take control that named one, refuses a
// different one with the link it has, and reports it when asked.
TEST(SimulatedLocomotive, KeepsItsLinkAndRefusesAnother) {
  VirtualAir air;
  SimulatedLocomotive loco(air, Spec(kLoco, "VD-3S"));
  AirPeer controller(air, kController, kLoco);
  // Three members; the module's own entry carries handle 0.
  const Bytes link = Cat({{3}, Member(kLoco, 0), Member(kFollower, 9), Member(kThird, 8)});
  const Bytes other = Cat({{2}, Member(kLoco, 0), Member(kFollower, 9)});
  // The reported form drops the handles: count 3, then the three addresses.
  const Bytes reported = Cat({{3}, Addresses({kLoco, kFollower, kThird})});

  struct Step {
    Bytes command;
    Bytes answer;  // empty: any ACK
  };
  // Steps depend on the ones before: link, then while linked an empty list (count 0) or a
  // different two-member link draws NAK 11 with the held link, while a count of 10 with no members
  // or a count of 3 with one member draws NAK 2.
  const std::vector<Step> steps = {
      {{COMMAND_GET_DATA, 4}, Ack(COMMAND_GET_DATA, {4, 0, 0})},
      {Cat({{COMMAND_TAKE_CONTROL}, Bytes(17, 0), link}), {}},
      {{COMMAND_GET_DATA, 4}, Ack(COMMAND_GET_DATA, Cat({{4, 1}, reported}))},
      {Cat({{COMMAND_TAKE_CONTROL}, Bytes(17, 0), {0}}),
       Nak(COMMAND_TAKE_CONTROL, Cat({{11}, reported}))},
      {Cat({{COMMAND_TAKE_CONTROL}, Bytes(17, 0), other}),
       Nak(COMMAND_TAKE_CONTROL, Cat({{11}, reported}))},
      {Cat({{COMMAND_TAKE_CONTROL}, Bytes(17, 0), {10}}), Nak(COMMAND_TAKE_CONTROL, {2})},
      {Cat({{COMMAND_TAKE_CONTROL}, Bytes(17, 0), {3}, Member(kLoco, 0)}),
       Nak(COMMAND_TAKE_CONTROL, {2})},
      {Cat({{COMMAND_TAKE_CONTROL}, Bytes(17, 0), {1, 0}}), {}},  // leave the link, then take
      {{COMMAND_GET_DATA, 4}, Ack(COMMAND_GET_DATA, {4, 0, 0})},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    Bytes command = steps[i].command;
    // Bytes 1 to 4 of a take control are the sender's address, written over the 17 zero bytes so
    // each step names this peer.
    if (command[0] == COMMAND_TAKE_CONTROL) PutU32(command, 1, kController);
    const Bytes answer = controller.Send(command);
    // An empty expected answer accepts any ACK, since a take control answer carries a fresh
    // handle.
    if (steps[i].answer.empty()) {
      ASSERT_FALSE(answer.empty());
      EXPECT_EQ(answer[0], COMMAND_ACKNOWLEDGE_OK);
    } else {
      EXPECT_EQ(answer, steps[i].answer);
    }
  }

  // Taking control again with the same link is accepted, and UNLINK with the handle empties it.
  const std::uint8_t h = controller.TakeControl("", link).at(6);
  EXPECT_EQ(loco.Link().size(), 3u);
  EXPECT_EQ(controller.Send({COMMAND_UNLINK, h}), Ack(COMMAND_UNLINK));
  EXPECT_TRUE(loco.Link().empty());
}

TEST(SimulatedLocomotive, TheLeadPassesItsSpeedToItsFollowers) {
  VirtualAir air;
  SimulatedLocomotive lead(air, Spec(kLoco, "VD-3S"));
  SimulatedLocomotive follower(air, Spec(kFollower, "VD-2"));
  AirPeer controller(air, kController, kLoco);
  // The follower's handle comes from its own take control, addressed to kFollower with an empty
  // link, and is placed in the lead's link list.
  const std::uint8_t followerHandle = controller.TakeControl("", {0}, kFollower).at(6);
  const Bytes link = Cat({{2}, Member(kLoco, 0), Member(kFollower, followerHandle)});
  const std::uint8_t h = controller.TakeControl("", link).at(6);
  // 0x58, 0x02 is 600, which the follower reaches only after two more steps of air time for the
  // lead's message.
  EXPECT_EQ(controller.Send({COMMAND_SET_DATA, h, 3, 0x58, 0x02}), Ack(COMMAND_SET_DATA));
  air.Advance(1);
  air.Advance(1);
  EXPECT_EQ(follower.Speed(), 600);
  // STOP_ALL on the lead's handle stops the lead and the follower.
  EXPECT_EQ(controller.Send({COMMAND_STOP_ALL, h}), Ack(COMMAND_STOP_ALL));
  air.Advance(1);
  air.Advance(1);
  EXPECT_EQ(lead.Speed(), 0);
  EXPECT_EQ(follower.Speed(), 0);
  EXPECT_EQ(follower.Controller(), kController) << "the lead does not take over the contact";
}

// Name, password and volume are live at once; a store keeps them through a
// restart, which otherwise brings back the stored ones. The store reports
// writing, then checking, then done, and is refused while moving.
TEST(SimulatedLocomotive, SettingsAreLiveAndOnlyAStoreKeepsThemThroughARestart) {
  VirtualAir air;
  SimulatedLocomotive loco(air, Spec(kLoco, "VD-3S"));
  AirPeer controller(air, kController, kLoco);
  std::uint8_t h = controller.TakeControl("").at(6);
  // The name travels with its terminating zero, and GET_CONFIGURATION item 0 returns it the same
  // way.
  const Bytes zephyr{'Z', 'e', 'p', 'h', 'y', 'r', 0};
  Bytes setName{COMMAND_SET_CONFIGURATION, h, 0};
  setName.insert(setName.end(), zephyr.begin(), zephyr.end());
  EXPECT_EQ(controller.Send(setName), Ack(COMMAND_SET_CONFIGURATION));
  Bytes named{0};
  named.insert(named.end(), zephyr.begin(), zephyr.end());
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 0}), Ack(COMMAND_GET_CONFIGURATION, named));
  EXPECT_EQ(controller.Send({COMMAND_SET_CONFIGURATION, h, 10, 5}), Ack(COMMAND_SET_CONFIGURATION));
  EXPECT_EQ(loco.MasterVolume(), 20) << "limited to the slider's range";
  // Without a store, the restart brings back the spec's name and a volume of 80.
  loco.Restart();
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 0}),
            Ack(COMMAND_GET_CONFIGURATION,
                {0, 'B', 'i', 'g', ' ', 'B', 'o', 'y', ' ', '4', '0', '1', '4', 0}));
  EXPECT_EQ(loco.MasterVolume(), 80);

  h = controller.TakeControl("").at(6);
  setName[1] = h;
  controller.Send(setName);
  // At speed 100 the store draws kNakNotProperState; setting speed back to 0 lets it start.
  controller.Send({COMMAND_SET_DATA, h, 3, 100, 0});
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 0}),
            Nak(COMMAND_SAVE_CONFIGURATION, {kNakNotProperState}));
  controller.Send({COMMAND_SET_DATA, h, 3, 0, 0});
  // Data 0 starts the store; data 1 asks for progress, which reads 3 at first, 5 after
  // kStoreWritingMs and 0 after a further kStoreMs.
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 0}), Ack(COMMAND_SAVE_CONFIGURATION));
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 1}),
            Ack(COMMAND_SAVE_CONFIGURATION, {1, 3}));
  air.Advance(SimulatedLocomotive::kStoreWritingMs);
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 1}),
            Ack(COMMAND_SAVE_CONFIGURATION, {1, 5}));
  air.Advance(SimulatedLocomotive::kStoreMs);
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 1}),
            Ack(COMMAND_SAVE_CONFIGURATION, {1, 0}));
  loco.Restart();
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 0}), Ack(COMMAND_GET_CONFIGURATION, named));
}

// The sound, DCC and QVM items come back as written, and a restart keeps
// only what was stored.
TEST(SimulatedLocomotive, SoundDccAndQvmSettingsAreEchoedAndKeptByAStore) {
  VirtualAir air;
  SimulatedLocomotive loco(air, Spec(kLoco, "VD-4S-G"));
  AirPeer controller(air, kController, kLoco);
  std::uint8_t h = controller.TakeControl("").at(6);
  struct Item {
    Bytes value, factory;
  };
  // Each item pairs the value written with the VD-4S-G factory value a restart without a store
  // restores; items 17 and 20 take two and four bytes.
  const std::vector<std::pair<std::uint8_t, Item>> items{{14, {{0x46}, {0x24}}},
                                                         {16, {{75}, {100}}},
                                                         {17, {{0xD2, 0x04}, {3, 0}}},
                                                         {19, {{0x06}, {0}}},
                                                         {20, {{3, 12, 4, 6}, {0, 5, 1, 5}}}};
  // Compares the whole ACK, so a different length also fails.
  const auto read = [&](std::uint8_t item, const Bytes& value) {
    Bytes answer{item};
    answer.insert(answer.end(), value.begin(), value.end());
    return controller.Send({COMMAND_GET_CONFIGURATION, item}) ==
           Ack(COMMAND_GET_CONFIGURATION, answer);
  };
  const auto writeAll = [&] {
    for (const auto& [item, v] : items) {
      Bytes command{COMMAND_SET_CONFIGURATION, h, item};
      command.insert(command.end(), v.value.begin(), v.value.end());
      EXPECT_EQ(controller.Send(command), Ack(COMMAND_SET_CONFIGURATION)) << int{item};
      EXPECT_TRUE(read(item, v.value)) << int{item};
    }
  };
  // Item 15 reads 0 and is not among those written.
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 15}),
            Ack(COMMAND_GET_CONFIGURATION, {15, 0}));

  writeAll();
  loco.Restart();
  for (const auto& [item, v] : items) EXPECT_TRUE(read(item, v.factory)) << int{item};

  // The restart dropped the handle, so control is taken again before writing.
  h = controller.TakeControl("").at(6);
  writeAll();
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 0}), Ack(COMMAND_SAVE_CONFIGURATION));
  loco.Restart();
  for (const auto& [item, v] : items) EXPECT_TRUE(read(item, v.value)) << int{item};
}

// Buttons written under a new version are read back and kept by a store;
// the sound and light-effect lists name the module's files of each type.
TEST(SimulatedLocomotive, KeepsItsButtonsAndListsItsEffects) {
  VirtualAir air;
  ProductDescription spec = Spec(kLoco, "VD-3S");
  // File ids are positions in this list: Chuff 0, Mars 1, Bell 2; the third string is the version.
  spec.files = {
      {"Chuff", "Sound", "1", {}}, {"Mars", "Light Effect", "2", {}}, {"Bell", "Sound", "1", {}}};
  SimulatedLocomotive loco(air, spec);
  AirPeer controller(air, kController, kLoco);
  const std::uint8_t h = controller.TakeControl("").at(6);
  // Sounds come back as count 2 then ids 0 and 2.
  EXPECT_EQ(controller.Send({COMMAND_GET_DATA, 0}), Ack(COMMAND_GET_DATA, {0, 2, 0, 2}));
  EXPECT_EQ(controller.Send({COMMAND_GET_DATA, 1}), Ack(COMMAND_GET_DATA, {1, 1, 1, 2}))
      << "the effect's attribute is its version";

  ButtonDefinition whistle;
  whistle.ButtonType = 2;
  CopyText(whistle.ButtonName, "Whistle");
  CopyText(whistle.ButtonEffect, "Chuff");
  // Item 12 addresses button 5; the definition's kBytes follow the four header bytes.
  Bytes set{COMMAND_SET_CONFIGURATION, h, 12, 5};
  set.resize(4 + ButtonDefinition::kBytes);
  WriteButtonDefinitionBytes(whistle, std::span(set).subspan(4).first<ButtonDefinition::kBytes>());
  // The version write comes before the button, and ButtonSetupVersion later reads 9.
  EXPECT_EQ(controller.Send({COMMAND_SET_CONFIGURATION, h, 11, 9, 0}),
            Ack(COMMAND_SET_CONFIGURATION));
  EXPECT_EQ(controller.Send(set), Ack(COMMAND_SET_CONFIGURATION));
  Bytes expected{12, 5};
  expected.insert(expected.end(), set.begin() + 4, set.end());
  // Reading item 12 for button 5 returns the index and the same definition bytes.
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 12, 5}),
            Ack(COMMAND_GET_CONFIGURATION, expected));
  EXPECT_EQ(loco.ButtonSetupVersion(), 9);

  // Lost by a restart without a store, kept with one.
  loco.Restart();
  // After the restart button 5 is the default again and the version is 0.
  EXPECT_EQ(loco.Buttons()[5].ButtonType, DefaultButtonDefinitions()[5].ButtonType);
  EXPECT_EQ(loco.ButtonSetupVersion(), 0);
  // The same sequence with a fresh handle, this time followed by a store, survives the restart.
  const std::uint8_t again = controller.TakeControl("").at(6);
  set[1] = again;
  controller.Send({COMMAND_SET_CONFIGURATION, again, 11, 9, 0});
  controller.Send(set);
  controller.Send({COMMAND_SAVE_CONFIGURATION, again, 0});
  loco.Restart();
  EXPECT_STREQ(loco.Buttons()[5].ButtonName.data(), "Whistle");
  EXPECT_EQ(loco.ButtonSetupVersion(), 9);
}

// The tuning items are echoed as written and kept by a store; start and top
// speed are the speed curve's end points.
TEST(SimulatedLocomotive, KeepsItsTuningAndStraightensTheCurveToNewEnds) {
  VirtualAir air;
  SimulatedLocomotive loco(air, Spec(kLoco, "VD-3S"));
  AirPeer controller(air, kController, kLoco);
  const std::uint8_t h = controller.TakeControl("").at(6);
  // Item 4 reads 200, 0 on a fresh module, that is 200 low byte first.
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 4}),
            Ack(COMMAND_GET_CONFIGURATION, {4, 200, 0}));
  EXPECT_EQ(controller.Send({COMMAND_SET_CONFIGURATION, h, 6, 0x20, 0x03}),  // top 80.0 %
            Ack(COMMAND_SET_CONFIGURATION));
  EXPECT_EQ(controller.Send({COMMAND_SET_CONFIGURATION, h, 5, 100, 0}),  // start 10.0 %
            Ack(COMMAND_SET_CONFIGURATION));
  // Start 100 and top 800 straighten the 21-point table: points sit two bytes apart from offset 3
  // and step by (800 - 100) / 20 = 35, so point 10 at offset 23 is 100 + 10 * 35 = 450 and point
  // 20 at offset 43 is 800.
  const Bytes table = controller.Send({COMMAND_GET_CONFIGURATION, 18});
  ASSERT_EQ(table.size(), 2u + 43u) << "a whole table: the item and 21 points";
  EXPECT_EQ(GetU16(table, 3), 100);
  EXPECT_EQ(GetU16(table, 3 + 20), 450);
  EXPECT_EQ(GetU16(table, 3 + 40), 800);
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 6}),
            Ack(COMMAND_GET_CONFIGURATION, {6, 0x20, 0x03}));
  EXPECT_EQ(controller.Send({COMMAND_SET_CONFIGURATION, h, 18, 0, 0}),
            Nak(COMMAND_SET_CONFIGURATION, {kNakBadData}))
      << "a table is all 21 points";
  // Item 14 takes a single byte.
  EXPECT_EQ(controller.Send({COMMAND_SET_CONFIGURATION, h, 14, 0x18}),
            Ack(COMMAND_SET_CONFIGURATION));
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 14}),
            Ack(COMMAND_GET_CONFIGURATION, {14, 0x18}));
  loco.Restart();
  EXPECT_EQ(loco.Tuning().speedTable[20], 1000) << "nothing was stored";
  EXPECT_EQ(loco.Tuning().options, 0x24)
      << "a sound model's factory chuff-rate and compressor bits";
}

// The measurement runs for a while after it started; asked before it ever
// ran, it has failed.
TEST(SimulatedLocomotive, MotorMeasurementReportsRunningThenItsResult) {
  VirtualAir air;
  SimulatedLocomotive plain(air, Spec(kLoco, "VD-3S"));
  SimulatedLocomotive g(air, Spec(kFollower, "VD-4S-G"));
  AirPeer toPlain(air, kController, kLoco);
  AirPeer toG(air, kOtherController, kFollower);
  // Before any measurement the plain model reports 255, 0 and the G model 255, 255.
  EXPECT_EQ(toPlain.Send({COMMAND_GET_DATA, 3}), Ack(COMMAND_GET_DATA, {3, 255, 0, 0}));
  EXPECT_EQ(toG.Send({COMMAND_GET_DATA, 3}), Ack(COMMAND_GET_DATA, {3, 255, 255, 0}));
  for (AirPeer* peer : {&toPlain, &toG}) {
    const std::uint8_t h = peer->TakeControl("").at(6);
    // SET_DATA item 4 with no further bytes starts it, and the result first reads 1 on both
    // models.
    EXPECT_EQ(peer->Send({COMMAND_SET_DATA, h, 4}), Ack(COMMAND_SET_DATA));
    EXPECT_EQ(peer->Send({COMMAND_GET_DATA, 3}), Ack(COMMAND_GET_DATA, {3, 1, 0, 0}));
  }
  // After kMotorTestMs the plain model reports the single byte 45, while the G model gives a
  // two-byte value.
  air.Advance(SimulatedLocomotive::kMotorTestMs);
  EXPECT_EQ(toPlain.Send({COMMAND_GET_DATA, 3}), Ack(COMMAND_GET_DATA, {3, 45, 0, 0}));
  // 350 mA: a low byte other than 1, which would read as "running".
  EXPECT_EQ(toG.Send({COMMAND_GET_DATA, 3}), Ack(COMMAND_GET_DATA, {3, 0x5E, 0x01, 0}));
}

// Commands and items no part of the controller asks of a locomotive yet
// stay unanswered, as do malformed ones.
TEST(SimulatedLocomotive, WhatItHasNoAnswerForStaysSilent) {
  VirtualAir air;
  SimulatedLocomotive loco(air, Spec(kLoco, "VD-3S"));
  AirPeer controller(air, kController, kLoco);
  const std::uint8_t h = controller.TakeControl("").at(6);
  // Configuration item 13, data item 6, a one-byte speed, item 1 with first byte 16, data item 99
  // and a SET_DATA with no item each get an empty answer.
  for (const Bytes& command : std::vector<Bytes>{{COMMAND_GET_CONFIGURATION, 13},
                                                 {COMMAND_SET_DATA, h, 6},
                                                 {COMMAND_SET_DATA, h, 3, 1},
                                                 {COMMAND_SET_DATA, h, 1, 16, 1},
                                                 {COMMAND_GET_DATA, 99},
                                                 {COMMAND_SET_DATA, h}}) {
    SCOPED_TRACE(static_cast<int>(command[0]));
    EXPECT_TRUE(controller.Send(command).empty());
  }
}

// Only the accessory program has a screen: the standard program stays
// silent on its items.
TEST(SimulatedLocomotive, TheAccessoryProgramNamesItsScreenAndKeepsItsOutputWord) {
  for (const bool accessory : {false, true}) {
    SCOPED_TRACE(accessory);
    VirtualAir air;
    ProductDescription spec = Spec(kLoco, "VD-2");
    spec.screen = "Engine House";
    // Only the capability flag differs between the passes; the screen name is set in both.
    if (accessory) spec.capabilities = CAPABILITY_ACCESSORY_PROGRAM;
    SimulatedLocomotive loco(air, spec);
    AirPeer controller(air, kController, kLoco);
    const std::uint8_t h = controller.TakeControl("").at(6);
    // Configuration item 100 names the screen with a terminating zero; data item 100 takes a
    // two-byte output word and reads it back.
    const Bytes name = controller.Send({COMMAND_GET_CONFIGURATION, 100});
    const Bytes set = controller.Send({COMMAND_SET_DATA, h, 100, 0x15, 0});
    const Bytes word = controller.Send({COMMAND_GET_DATA, 100});
    if (!accessory) {
      EXPECT_TRUE(name.empty());
      EXPECT_TRUE(set.empty());
      EXPECT_TRUE(word.empty());
      continue;
    }
    const std::string screen = "Engine House";
    EXPECT_EQ(name, Ack(COMMAND_GET_CONFIGURATION,
                        Cat({{100}, Bytes(screen.begin(), screen.end()), {0}})));
    EXPECT_EQ(set, Ack(COMMAND_SET_DATA));
    EXPECT_EQ(word, Ack(COMMAND_GET_DATA, {100, 0x15, 0}));
    EXPECT_EQ(loco.AccessoryOutputs(), 0x15);
    // A handle one above the controller's draws NAK 0 and leaves the word at 0x15.
    EXPECT_EQ(controller.Send({COMMAND_SET_DATA, static_cast<std::uint8_t>(h + 1), 100, 1, 0}),
              Nak(COMMAND_SET_DATA, {0}))
        << "only its controller switches it";
    loco.Restart();
    EXPECT_EQ(loco.AccessoryOutputs(), 0) << "a restart switches everything off";
  }
}

// Data items 0, 1 and 2 list the ids of its sounds, light effects and
// pictures; the last two carry a byte more per file.
TEST(SimulatedLocomotive, ListsItsFilesOfEachType) {
  VirtualAir air;
  ProductDescription spec = Spec(kLoco, "VD-3S");
  for (const auto& [name, type] : std::vector<std::pair<const char*, const char*>>{
           {"Chuff", "Sound"}, {"Mars", "Light Effect"}, {"Bell", "Sound"}, {"Side", "Picture"}}) {
    // Chuff 0, Mars 1, Bell 2, Side 3, each with version "1" and 16 bytes of content.
    spec.files.push_back({name, type, "1", Bytes(16, 0x55)});
  }
  SimulatedLocomotive loco(air, spec);
  AirPeer controller(air, kController, kLoco);
  // Effects report count 1, id 1 and version 1; pictures count 1, id 3 and an extra 0.
  EXPECT_EQ(controller.Send({COMMAND_GET_DATA, 0}), Ack(COMMAND_GET_DATA, {0, 2, 0, 2}));
  EXPECT_EQ(controller.Send({COMMAND_GET_DATA, 1}), Ack(COMMAND_GET_DATA, {1, 1, 1, 1}));
  EXPECT_EQ(controller.Send({COMMAND_GET_DATA, 2}), Ack(COMMAND_GET_DATA, {2, 1, 3, 0}));
}

TEST(SimulatedLocomotive, DescribesItsState) {
  VirtualAir air;
  ProductDescription spec = Spec(kLoco, "VD-4S-G", "1234");
  spec.readings["level"] = 90;
  SimulatedLocomotive loco(air, spec);
  nlohmann::json state;
  loco.DescribeState(state);
  // Before any takeover controller and handle are null; voltage 160 is the VD-4S-G default, as in
  // the PING test, while level comes from the spec.
  EXPECT_EQ(state["address"], kLoco);
  EXPECT_EQ(state["kind"], 1);
  EXPECT_EQ(state["model"], "VD-4S-G");
  EXPECT_EQ(state["name"], "Big Boy 4014");
  EXPECT_EQ(state["sound"], true);
  EXPECT_EQ(state["gSeries"], true);
  EXPECT_TRUE(state["controller"].is_null());
  EXPECT_TRUE(state["handle"].is_null());
  EXPECT_EQ(state["readings"]["level"], 90);
  EXPECT_EQ(state["readings"]["voltage"], 160);

  AirPeer controller(air, kController, kLoco);
  const std::uint8_t h = controller.TakeControl("1234").at(6);
  // Item 0 with speed 300, direction 0 and function bytes 0x03, 0x80 appears as functions 0x8003,
  // low byte first.
  controller.Send({COMMAND_SET_DATA, h, 0, 0x2C, 0x01, 0, 0x03, 0x80, 0});
  loco.DescribeState(state);
  EXPECT_EQ(state["speed"], 300);
  EXPECT_EQ(state["direction"], 0);
  EXPECT_EQ(state["functions"], 0x8003);
  EXPECT_EQ(state["controller"], kController);
  EXPECT_EQ(state["handle"], h);
  EXPECT_EQ(state["faults"]["faultWord"], 0);
}

TEST(SimulatedLocomotive, RefusesFaultsAndReadingsItDoesNotHave) {
  struct Case {
    const char* group;
    const char* name;
    std::int64_t value;
    std::string refused;
  };
  // RefusedSetting returns an empty string when every entry is accepted, otherwise group.name of
  // the refused one: faultWord accepts up to 0xFFFF and voltage 255, while 0x10000, unknown names,
  // hold 2, level -1 and speed are refused.
  const std::vector<Case> cases = {
      {"faults", "faultWord", 0xFFFF, ""},
      {"faults", "faultWord", 0x10000, "faults.faultWord"},
      {"faults", "smoke", 1, "faults.smoke"},
      {"readings", "voltage", 255, ""},
      {"readings", "hold", 2, "readings.hold"},
      {"readings", "level", -1, "readings.level"},
      {"readings", "speed", 3, "readings.speed"},
  };
  for (const Case& c : cases) {
    ProductDescription spec = Spec(kLoco, "VD-3S");
    (std::string(c.group) == "faults" ? spec.faults : spec.readings)[c.name] = c.value;
    EXPECT_EQ(SimulatedLocomotive::RefusedSetting(spec), c.refused) << c.name << " " << c.value;
  }
}

}  // namespace
}  // namespace zk::test
