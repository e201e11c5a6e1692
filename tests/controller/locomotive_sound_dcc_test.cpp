// The sound, DCC and QVM pages on the demo layout, through the pages only:
// the G-series Shay is found, driven, and its settings changed, saved and
// read back after the locomotive was switched off and on again.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "controller/demo_layout_fixture.h"
#include "virtual/simulated_locomotive.h"

namespace zk {
namespace {

constexpr const char* kDrive = "KE PageControlLocomotive";
constexpr const char* kSetup = "KE PageLocomotiveSetup";
constexpr const char* kSound = "KE PageLocoSetupAdvancedSound";
constexpr const char* kDcc = "KE PageLocoSetupDcc";
constexpr const char* kQvm = "KE PageLocoSetupQvm";
constexpr const char* kNumber = "KE PageKeyboardNumeric";
constexpr ProductAddress kShay = 0x00AB0002;

// Records of the pages that lead here.
constexpr int kDriveSetup = 5, kSetupSave = 1, kSetupMore = 11, kSetupBack = 12;
constexpr int kNumberOk = 13, kNumberCancel = 14;

class SoundDccQvmTest : public test::DemoLayoutFixture {
 protected:
  // The list starts empty: the locomotive is found by a search.
  SoundDccQvmTest() { tapSettleMs_ = 300; }
  bool Listed(const ProductDescription& /*product*/) const override { return false; }

  bool Says(const char* layout, int record, const char* text) {
    return LabelShows(Field(layout, record), text);
  }

  void FindAndDrive(ProductAddress address, const char* name) {
    SearchUntilListed(address);
    DriveListed(name);
  }
  void OpenSetup() {
    TapOn(kDrive, kDriveSetup);
    ASSERT_EQ(Page(), kPageLocomotiveSetup) << c_->AllPages.Information.Message();
    Run(500);
  }
  // Digits typed on the number keyboard, then OK or cancel.
  void Type(const char* digits, bool ok = true) {
    ASSERT_EQ(Page(), kPageKeyboardNumeric);
    for (const char* d = digits; *d != '\0'; ++d) TapOn(kNumber, *d - '0');
    TapOn(kNumber, ok ? kNumberOk : kNumberCancel);
    Run(500);
  }
  nlohmann::json Shay() const { return Product(kShay); }
};

TEST_F(SoundDccQvmTest, SettingsMadeOnThePagesAreSavedAndReadBackAfterARestart) {
  FindAndDrive(kShay, "Westside Lumber Shay 15");
  OpenSetup();

  // A QVM model: the setup page leads to the QVM page first. QVM starts off,
  // without the inputs.
  TapOn(kSetup, kSetupMore);
  ASSERT_EQ(Page(), kPageLocoSetupQvm);
  Run(500);
  EXPECT_TRUE(Says(kQvm, 0, "Loco Setup QVM"));
  EXPECT_TRUE(ButtonShows(kQvm, 6, 6));
  EXPECT_FALSE(Drawn(Record(kQvm, 12)));
  TapOn(kQvm, 6);
  EXPECT_TRUE(ButtonShows(kQvm, 6, 5));
  EXPECT_TRUE(Says(kQvm, 5, "5"));
  EXPECT_TRUE(Says(kQvm, 6, "Page 1"));

  // Input 2 switches button 3 for 12 s.
  TapOn(kQvm, 11);
  EXPECT_TRUE(ButtonShows(kQvm, 10, 1));
  EXPECT_TRUE(ButtonShows(kQvm, 11, 4));
  TapOn(kQvm, 13);
  TapOn(kQvm, 13);
  EXPECT_TRUE(WidgetShows(kQvm, Widget{159 + 3 * 30, 120, 29, 20, 0, 11}))
      << "the mark on button 3";
  TapOn(kQvm, 7);
  Type("12");
  ASSERT_EQ(Page(), kPageLocoSetupQvm);
  EXPECT_TRUE(Says(kQvm, 5, "12"));
  EXPECT_EQ(Shay()["qvmInputs"], nlohmann::json::array({0, 5, 3, 12}));

  // The DCC page: the address typed, the QVM option on.
  TapOn(kQvm, 4);
  ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
  Run(500);
  EXPECT_TRUE(Says(kDcc, 0, "Setup DCC / Analog"));
  EXPECT_TRUE(Says(kDcc, 1, "3"));
  EXPECT_TRUE(ButtonShows(kDcc, 4, 4));
  TapOn(kDcc, 5);
  Type("1234");
  ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
  EXPECT_TRUE(Says(kDcc, 1, "1234"));
  TapOn(kDcc, 9);
  EXPECT_TRUE(ButtonShows(kDcc, 9, 1));

  // The sound page, as the speed table page opens it: the compressor off
  // and the chuff rate slid to 75 %.
  c_->Pages.RequestedPage = kPageLocoSetupAdvancedSound;
  Run(500);
  EXPECT_TRUE(Says(kSound, 0, "Loco. Advanced Sound"));
  EXPECT_TRUE(Says(kSound, 1, "100%"));
  EXPECT_TRUE(ButtonShows(kSound, 10, 42));
  TapOn(kSound, 10);
  EXPECT_TRUE(ButtonShows(kSound, 10, 43));
  TapOn(kSound, 5);
  ASSERT_EQ(Page(), kPageSliderAdjust);
  c_->KnobValue = 250;
  Run(300);
  EXPECT_EQ(Shay()["chuffRate"], 75) << "heard while sliding";
  TapOn("KE PageSliderAdjust", 1);  // done
  ASSERT_EQ(Page(), kPageLocoSetupAdvancedSound);
  Run(300);
  EXPECT_TRUE(Says(kSound, 1, "75%"));

  const nlohmann::json live = Shay();
  EXPECT_EQ(live["options"], 0x04);
  EXPECT_EQ(live["dccWord"], 1234);
  EXPECT_EQ(live["qvmOptions"], 0x06);

  // Saved on the setup page, then the locomotive is switched off and on.
  TapOn(kSound, 9);
  ASSERT_EQ(Page(), kPageLocomotiveSetup);
  TapOn(kSetup, kSetupSave);
  ASSERT_TRUE(RunUntil(
      [&] {
        return c_->AllPages.LocomotiveSetup.Step() == PageLocomotiveSetup::SAVE_IDLE &&
               c_->OperationBusy == 0;
      },
      60000));
  layout_->World().FindProduct(kShay)->PowerCycle();
  TapOn(kSetup, kSetupBack);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  Run(2000);
  OpenSetup();

  TapOn(kSetup, kSetupMore);
  ASSERT_EQ(Page(), kPageLocoSetupQvm);
  Run(500);
  EXPECT_TRUE(ButtonShows(kQvm, 6, 5));
  EXPECT_TRUE(ButtonShows(kQvm, 11, 4)) << "input 2 is still the one edited";
  EXPECT_TRUE(Says(kQvm, 5, "12"));
  TapOn(kQvm, 4);
  ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
  Run(500);
  EXPECT_TRUE(Says(kDcc, 1, "1234"));
  EXPECT_TRUE(ButtonShows(kDcc, 9, 1));
  c_->Pages.RequestedPage = kPageLocoSetupAdvancedSound;
  Run(500);
  EXPECT_TRUE(Says(kSound, 1, "75%"));
  EXPECT_TRUE(ButtonShows(kSound, 10, 43));
  EXPECT_EQ(Shay()["qvmInputs"], nlohmann::json::array({0, 5, 3, 12}));
}

TEST_F(SoundDccQvmTest, ModeButtonAddressLimitsThreeWayChuffAndButtonBounds) {
  FindAndDrive(kShay, "Westside Lumber Shay 15");
  OpenSetup();
  TapOn(kSetup, kSetupMore);
  TapOn(kQvm, 4);
  ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
  Run(500);

  // The mode button: a word, what one press and a second press make of it,
  // and the mode picture after the first press.
  struct Mode {
    std::uint16_t word, pressed, again;
    std::uint16_t state;
  };
  for (const Mode& m : {Mode{3, 0x4003, 3, 3}, Mode{0x8003, 0xC003, 3, 5}}) {
    const std::array<std::uint8_t, 2> value{static_cast<std::uint8_t>(m.word),
                                            static_cast<std::uint8_t>(m.word >> 8)};
    // As another controller would leave it.
    c_->Control.WriteConfigurationValue(kLocoConfigDccWord, value);
    c_->Control.LocomotiveConfiguration.DccWord = m.word;
    Run(500);
    TapOn(kDcc, 4);
    EXPECT_EQ(Shay()["dccWord"], m.pressed) << m.word;
    EXPECT_TRUE(ButtonShows(kDcc, 4, m.state)) << m.word;
    EXPECT_FALSE(Drawn(Record(kDcc, 5))) << "no address in an analog mode";
    TapOn(kDcc, 4);
    EXPECT_EQ(Shay()["dccWord"], m.again) << m.word;
    EXPECT_TRUE(Says(kDcc, 1, "3")) << m.word;
  }

  // Addresses outside 1..9999 are refused; a cancel changes nothing.
  for (const char* typed : {"0", "10000"}) {
    TapOn(kDcc, 5);
    Type(typed);
    EXPECT_EQ(Page(), kPageKeyboardNumeric) << typed;
    TapOn(kNumber, kNumberCancel);
    Run(500);
    ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
    EXPECT_EQ(Shay()["dccWord"], 3) << typed;
  }

  // Three-way chuff on the G-series module: on at 100, then round the three
  // settings; a fourth value goes to 100.
  c_->Pages.RequestedPage = kPageLocoSetupAdvancedSound;
  Run(500);
  TapOn(kSound, 11);
  EXPECT_TRUE(ButtonShows(kSound, 11, 3));
  EXPECT_FALSE(Drawn(Record(kSound, 5))) << "the slider button gives way";
  EXPECT_TRUE(ButtonShows(kSound, 12, 5));
  for (const auto& [rate, state] : {std::pair{101, 6}, std::pair{102, 4}, std::pair{100, 5}}) {
    TapOn(kSound, 12);
    EXPECT_EQ(Shay()["chuffRate"], rate);
    EXPECT_TRUE(ButtonShows(kSound, 12, static_cast<std::uint16_t>(state))) << rate;
  }
  const std::array<std::uint8_t, 1> odd{103};
  c_->Control.WriteConfigurationValue(kLocoConfigChuffRate, odd);
  c_->Control.LocomotiveConfiguration.ChuffRate = 103;
  Run(300);
  TapOn(kSound, 12);
  EXPECT_EQ(Shay()["chuffRate"], 100);
  // Three-way off again: the slider button is back.
  TapOn(kSound, 11);
  EXPECT_TRUE(ButtonShows(kSound, 11, 2));
  EXPECT_FALSE(Drawn(Record(kSound, 12)));
  EXPECT_TRUE(Drawn(Record(kSound, 5)));

  // The QVM grid: button numbers stop at 0 and 15; 9 is on page 2.
  c_->Pages.RequestedPage = kPageLocoSetupQvm;
  Run(500);
  TapOn(kQvm, 6);
  TapOn(kQvm, 14);
  EXPECT_EQ(Shay()["qvmInputs"][0], 0);
  for (int i = 0; i < 9; ++i) TapOn(kQvm, 13);
  EXPECT_TRUE(Says(kQvm, 6, "Page 2"));
  EXPECT_TRUE(WidgetShows(kQvm, Widget{189, 120, 29, 20, 0, 11}));
  for (int i = 0; i < 8; ++i) TapOn(kQvm, 13);
  EXPECT_EQ(Shay()["qvmInputs"][0], 15);
  for (int i = 0; i < 11; ++i) TapOn(kQvm, 14);
  EXPECT_TRUE(Says(kQvm, 6, "Page 1"));
  EXPECT_TRUE(WidgetShows(kQvm, Widget{159, 140, 29, 20, 0, 11}));

  // Switched off, the page is drawn again without the inputs.
  TapOn(kQvm, 6);
  EXPECT_FALSE(Drawn(Record(kQvm, 12)));
  EXPECT_TRUE(ButtonShows(kQvm, 6, 6));
}

}  // namespace
}  // namespace zk
