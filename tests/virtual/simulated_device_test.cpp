/*
 * Drives a simulated power supply and a simulated accessory through a shared VirtualAir, with an
 * AirPeer acting as controller, and compares each reply with the frame built by Ack or Nak. Each
 * test builds a ProductDescription with Spec and puts the device and the controller on the same
 * air. The controller then takes control and passes the handle byte from that reply in every
 * write. air.Advance moves simulated time so that timed work, such as a store or moving outputs,
 * can finish. The last test checks which fault and reading entries each device kind's
 * RefusedSetting rejects.
 */
#include <gtest/gtest.h>

#include <string>

#include "virtual/air_peer.h"
#include "virtual/simulated_accessory.h"
#include "virtual/simulated_power_supply.h"

namespace zk::test {
namespace {

constexpr std::uint32_t kDevice = 0x00AB0101;
constexpr std::uint32_t kController = 0x12345678;
// Four 0xFF bytes lead the take-control ack in both device tests, just before the handle byte.
const Bytes kNobody{0xFF, 0xFF, 0xFF, 0xFF};

// Only kind, address, model and name are filled in here, so each test sets its own faults,
// readings or files.
ProductDescription Spec(std::uint8_t kind, const char* model) {
  ProductDescription spec;
  spec.kind = kind;
  spec.address = kDevice;
  spec.model = model;
  spec.name = "Main Line Power";
  return spec;
}

// a is taken by value so b is appended to a copy, e.g. Join({1, 2}, {3}) gives {1, 2, 3}.
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SimulatedPowerSupply, SwitchesReportsStoresOnlyWhenOffAndRefusesAStaleHandle) {
  VirtualAir air;
  ProductDescription spec = Spec(SimulatedPowerSupply::kKind, "EBX-75");
  spec.faults["faultWord"] = 0x04;
  SimulatedPowerSupply supply(air, spec);
  AirPeer controller(air, kController, kDevice);

  // Until control is taken, a ping is refused with kNakFailReset, and the same refusal comes back
  // after Restart.
  EXPECT_EQ(controller.Send({COMMAND_PING}), Nak(COMMAND_PING, {kNakFailReset}));
  const Bytes taken = controller.TakeControl("");
  // Ack adds two bytes ahead of its payload, so the handle sits at index 2 + 4 = 6, after kNobody.
  ASSERT_EQ(taken.size(), 8u);
  const std::uint8_t h = taken[6];
  EXPECT_EQ(taken, Ack(COMMAND_TAKE_CONTROL, Join(kNobody, {h, 0})));

  EXPECT_EQ(controller.Send({COMMAND_SET_DATA, h, 1, 1}), Ack(COMMAND_SET_DATA));
  // With the output on, the ping carries 40 and 140 after the fault word 0x04; switching off drops
  // both to 0.
  EXPECT_EQ(controller.Send({COMMAND_PING}), Ack(COMMAND_PING, {0x04, 40, 140}));
  EXPECT_EQ(controller.Send({COMMAND_GET_DATA, 0}), Ack(COMMAND_GET_DATA, {0, 140}));
  // A save is refused while the output is on and accepted once it is off.
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 0}),
            Nak(COMMAND_SAVE_CONFIGURATION, {kNakNotProperState}));

  EXPECT_EQ(controller.Send({COMMAND_SET_DATA, h, 1, 0}), Ack(COMMAND_SET_DATA));
  EXPECT_EQ(controller.Send({COMMAND_PING}), Ack(COMMAND_PING, {0x04, 0, 0}));
  EXPECT_EQ(controller.Send({COMMAND_SET_CONFIGURATION, h, 0, 'Y', 'a', 'r', 'd', 0}),
            Ack(COMMAND_SET_CONFIGURATION));
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 0}),
            Ack(COMMAND_GET_CONFIGURATION, {0, 'Y', 'a', 'r', 'd', 0}));
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 0}), Ack(COMMAND_SAVE_CONFIGURATION));
  // Right after a store starts, item 1 reports 3 and take-control is refused as busy; after
  // kStoreMs it reports 0.
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 1}),
            Ack(COMMAND_SAVE_CONFIGURATION, {1, 3}));
  EXPECT_EQ(controller.TakeControl(""), Nak(COMMAND_TAKE_CONTROL, {kNakStorageBusy}));
  air.Advance(SimulatedDevice::kStoreMs);
  EXPECT_EQ(controller.Send({COMMAND_SAVE_CONFIGURATION, h, 1}),
            Ack(COMMAND_SAVE_CONFIGURATION, {1, 0}));

  // h + 1 does not match the handle issued, so the write is refused.
  EXPECT_EQ(controller.Send({COMMAND_SET_DATA, static_cast<std::uint8_t>(h + 1), 1, 1}),
            Nak(COMMAND_SET_DATA, {kNakNotControllingDevice}));
  EXPECT_EQ(controller.Send({COMMAND_GET_PRODUCT_INFORMATION, 3}),
            Nak(COMMAND_GET_PRODUCT_INFORMATION, {kNakBadData}));
  // Page 2 holds 39 payload bytes with NUL-terminated strings at payload offsets 0 and 19; page 3
  // is refused.
  const Bytes page2 = controller.Send({COMMAND_GET_PRODUCT_INFORMATION, 2});
  ASSERT_EQ(page2.size(), 2u + 39u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page2.data() + 2)), "PR2358");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page2.data() + 2 + 19)), "EBX-75");

  // A name changed after the store is lost when the supply restarts.
  EXPECT_EQ(controller.Send({COMMAND_SET_CONFIGURATION, h, 0, 'S', 'p', 'u', 'r', 0}),
            Ack(COMMAND_SET_CONFIGURATION));
  supply.Restart();
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 0}),
            Ack(COMMAND_GET_CONFIGURATION, {0, 'Y', 'a', 'r', 'd', 0}));
  EXPECT_EQ(controller.Send({COMMAND_PING}), Nak(COMMAND_PING, {kNakFailReset}));
}

TEST(SimulatedAccessory, OutputsMoveForTheActivationTimeAndSettingsKeepTheirRanges) {
  VirtualAir air;
  ProductDescription spec = Spec(SimulatedAccessory::kKind, "XT-1S");
  spec.faults["faultWord"] = 0x1203;
  spec.files = {
      {"Bell", "Sound", "1", {}}, {"Depot", "Picture", "1", {}}, {"Horn", "Sound", "1", {}}};
  SimulatedAccessory module(air, spec);
  AirPeer controller(air, kController, kDevice);

  const Bytes taken = controller.TakeControl("");
  // The accessory's ack has one more trailing byte than the supply's: 0 at first, 1 once it has
  // been controlled.
  ASSERT_EQ(taken.size(), 9u);
  const std::uint8_t h = taken[6];
  EXPECT_EQ(taken, Ack(COMMAND_TAKE_CONTROL, Join(kNobody, {h, 0, 0})));

  // Outputs 1 and 3 thrown: they move, 2 and 4 rest in position 1.
  EXPECT_EQ(controller.Send({COMMAND_SET_DATA, h, 0, 0x05}), Ack(COMMAND_SET_DATA));
  // The middle byte goes from 0x44 to 0x66 after 2000 ms; 0x03 and 0x12 are the low and high bytes
  // of faultWord 0x1203.
  EXPECT_EQ(controller.Send({COMMAND_PING}), Ack(COMMAND_PING, {0x03, 0x44, 0x12}));
  air.Advance(2000);
  EXPECT_EQ(controller.Send({COMMAND_PING}), Ack(COMMAND_PING, {0x03, 0x66, 0x12}));
  EXPECT_EQ(controller.Send({COMMAND_GET_DATA, 5}), Ack(COMMAND_GET_DATA, {5, 0x03, 0x12}));
  // A module that has been controlled has a state to give a new controller.
  EXPECT_EQ(controller.TakeControl("")[7], 1);

  struct Setting {
    Bytes value;  // as written
    Bytes read;   // as read back
  };
  // Out-of-range writes read back changed: item 8 writes 0x2710 (10000) and reads 0x1388 (5000),
  // item 7 writes 50 and reads 100.
  const std::array<std::pair<std::uint8_t, Setting>, 5> kSettings{{
      {3, {{0, 1, 2, 9}, {0, 1, 2, 2}}},
      {5, {{7}, {2}}},
      {7, {{50, 0}, {100, 0}}},
      {8, {{0x10, 0x27}, {0x88, 0x13}}},
      {10, {{5}, {20}}},
  }};
  // The settings use the handle from a fresh take-control, and h is not used after it.
  const std::uint8_t h2 = controller.TakeControl("")[6];
  for (const auto& [item, setting] : kSettings) {
    SCOPED_TRACE(item);
    EXPECT_EQ(controller.Send(Join({COMMAND_SET_CONFIGURATION, h2, item}, setting.value)),
              Ack(COMMAND_SET_CONFIGURATION));
    EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, item}),
              Ack(COMMAND_GET_CONFIGURATION, Join({item}, setting.read)));
  }

  // Unsaved, the settings are gone after a restart.
  module.Restart();
  // After the restart, item 7 reads 0x07D0 (2000) rather than the 100 read back before.
  EXPECT_EQ(controller.Send({COMMAND_GET_CONFIGURATION, 7}),
            Ack(COMMAND_GET_CONFIGURATION, {7, 0xD0, 0x07}));
  EXPECT_EQ(module.Outputs(), 0);

  EXPECT_EQ(controller.Send({COMMAND_GET_DATA, 0}), Ack(COMMAND_GET_DATA, {0, 2, 0, 2}));
  // Names are looked up by position, so index 1 gives the second file; index 9 is past the end and
  // yields a lone 0.
  EXPECT_EQ(controller.Send({COMMAND_FILE_IO_GET_FILE_NAME, 1, 0}),
            Ack(COMMAND_FILE_IO_GET_FILE_NAME, {'D', 'e', 'p', 'o', 't', 0}));
  EXPECT_EQ(controller.Send({COMMAND_FILE_IO_GET_FILE_NAME, 9, 0}),
            Ack(COMMAND_FILE_IO_GET_FILE_NAME, {0}));
}

TEST(SimulatedDevices, ALayoutGivesThemOnlyTheirOwnFaultsAndReadings) {
  struct Case {
    std::uint8_t kind;
    const char* group;
    const char* name;
    std::int64_t value;
    // This is the expected RefusedSetting result: empty when accepted, otherwise "group.name".
    std::string refused;
  };
  const std::array<Case, 5> kCases{{
      {2, "faults", "faultWord", 0xFF, ""},
      {2, "faults", "faultWord", 0x100, "faults.faultWord"},
      {2, "readings", "voltage", 1, "readings.voltage"},
      {4, "readings", "activationTime", 600, ""},
      {4, "readings", "level", 1, "readings.level"},
  }};
  for (const Case& test : kCases) {
    ProductDescription spec = Spec(test.kind, "XT-1");
    (std::string(test.group) == "faults" ? spec.faults : spec.readings)[test.name] = test.value;
    // Kind 2 is checked by the power supply and any other kind by the accessory, e.g. faultWord
    // 0xFF passes but 0x100 is refused.
    const std::string refused = test.kind == 2 ? SimulatedPowerSupply::RefusedSetting(spec)
                                               : SimulatedAccessory::RefusedSetting(spec);
    EXPECT_EQ(refused, test.refused) << test.name;
  }
}

}  // namespace
}  // namespace zk::test
