// Function buttons set up on the demo layout through the pages only: a
// light effect and a sound given to empty buttons, seen on the control page
// and in the locomotive, stored by the save; their brightness and volume
// sliders; and a save that finds no room for the buttons' file keeping the
// old one.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "controller/demo_layout_fixture.h"
#include "core/bytes.h"
#include "products/button_definitions.h"

namespace zk {
namespace {

constexpr const char* kDrive = "KE PageControlLocomotive";
constexpr const char* kSetup = "KE PageLocomotiveSetup";
constexpr const char* kButtons = "KE PageLocomotiveButtonSetup";
constexpr const char* kPictures = "KE PageSelectButton";
constexpr const char* kInformation = "KE PageInformation";
constexpr const char* kSlider = "KE PageSliderAdjust";
constexpr ProductAddress kUnionPacific = 0x00AB0001;

// Records of the pages walked through.
constexpr int kDriveSetup = 5, kDriveButtonPage = 1;
constexpr int kSetupSave = 1, kSetupButtons = 8, kSetupBack = 12;
constexpr int kType = 4, kPicture = 5, kEffect = 8, kOutput = 9, kNext = 12, kBack = 17;
constexpr int kBrightness = 19, kDccFunction = 18;
constexpr int kSliderDone = 1, kSliderCancel = 3;
constexpr int kEffectText = 2, kPageText = 3;

class ButtonSetupScenarioTest : public test::DemoLayoutFixture {
 protected:
  // The list starts empty: the locomotive is found by a search.
  ButtonSetupScenarioTest() { tapSettleMs_ = 250; }
  bool Listed(const ProductDescription& /*product*/) const override { return false; }

  nlohmann::json Button(int n) const { return Product(kUnionPacific)["buttons"][n]; }

  // Found by a search, picked, and its buttons read from it.
  void DriveUnionPacific() {
    SearchUntilListed(kUnionPacific);
    DriveListed("Union Pacific 844");
  }

  // From the control page to the button setup page, at button `n`.
  void OpenButton(int n) {
    TapOn(kDrive, kDriveSetup);
    ASSERT_EQ(Page(), kPageLocomotiveSetup);
    TapOn(kSetup, kSetupButtons);
    ASSERT_EQ(Page(), kPageLocomotiveButtonSetup);
    EXPECT_TRUE(LabelShows(Record(kButtons, 0, true), "Loco. Button Setup"));
    while (c_->AllPages.LocomotiveButtonSetup.CurrentButton() < n) TapOn(kButtons, kNext);
    Run(300);
  }

  // The effect named `name` chosen from the list the locomotive gave.
  void ChooseEffect(const char* name) {
    TapOn(kButtons, kEffect);
    ASSERT_TRUE(RunUntil([&] { return Page() == kPageSelectText; }, 5000));
    for (int row = 0; row < 6; ++row) {
      const Widget field{.x = 0,
                         .y = static_cast<std::int16_t>(30 + 28 * row),
                         .width = 320,
                         .height = 28,
                         .font = kFontLarge,
                         .foreground = 0x0000,
                         .background = static_cast<std::uint16_t>(row % 2 == 0 ? 0xFFFF : 0xC638)};
      if (LabelShows(field, name)) {
        TapAt(160, field.y + 14);
        break;
      }
    }
    ASSERT_EQ(Page(), kPageLocomotiveButtonSetup) << name << " was not offered";
    Run(300);
  }

  // Picture `i` of the first screen of the picture page.
  void ChoosePicture(int i) {
    TapOn(kButtons, kPicture);
    ASSERT_EQ(Page(), kPageSelectButton);
    TapAt(65 * (i % 5) + 30, 30 + 42 * (i / 5) + 20);
    ASSERT_EQ(Page(), kPageLocomotiveButtonSetup);
    Run(300);
  }

  // The setup page's save, to its end.
  void Save() {
    TapOn(kButtons, kBack);
    ASSERT_EQ(Page(), kPageLocomotiveSetup);
    TapOn(kSetup, kSetupSave);
    ASSERT_TRUE(RunUntil(
        [&] { return c_->OperationBusy == 0 && c_->AllPages.LocomotiveSetup.Step() == 0; }, 60000));
    Run(300);
  }
};

TEST_F(ButtonSetupScenarioTest, ALightEffectAndASoundReachTheDrivePageTheLocomotiveAndTheFile) {
  DriveUnionPacific();

  // Button 9 (the second of the second button page) becomes the Mars light.
  OpenButton(9);
  EXPECT_TRUE(LabelShows(Record(kButtons, kPageText, true), "Page 2"));
  TapOn(kButtons, kType);
  ChooseEffect("Mars Light");
  ChoosePicture(5);
  EXPECT_TRUE(LabelShows(Record(kButtons, kEffectText, true), "Mars Light"));

  // Button 10 becomes the whistle: none, light, sound.
  TapOn(kButtons, kNext);
  TapOn(kButtons, kType);
  TapOn(kButtons, kType);
  ChooseEffect("UP 844 Whistle");
  ChoosePicture(2);
  EXPECT_TRUE(LabelShows(Record(kButtons, kEffectText, true), "UP 844 Whistle"));

  nlohmann::json light = Button(9), sound = Button(10);
  EXPECT_EQ(light["type"], kButtonLight);
  EXPECT_EQ(light["effect"], "Mars Light");
  EXPECT_EQ(light["icon"], 5);
  EXPECT_EQ(light["parameters"][2], 100) << "full brightness";
  EXPECT_EQ(sound["type"], kButtonSound);
  EXPECT_EQ(sound["effect"], "UP 844 Whistle");
  EXPECT_EQ(sound["icon"], 2);

  // The save keeps them in "User Defined Buttons" at the locomotive's version.
  Save();
  ButtonDefinitions stored{};
  ASSERT_TRUE(UserButtonsFile::Load(c_->Fs, kUnionPacific, c_->Control.ButtonSetupVersion, stored));
  EXPECT_STREQ(stored[9].ButtonEffect.data(), "Mars Light");
  EXPECT_STREQ(stored[10].ButtonEffect.data(), "UP 844 Whistle");
  EXPECT_STREQ(stored[0].ButtonName.data(), "Frnt Light") << "the buttons read before stay";

  // On the control page's second button page, both are there and work.
  TapOn(kSetup, kSetupBack);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  const Widget second{.x = 65, .y = 158, .width = 60, .height = 40};
  const Widget third{.x = 130, .y = 158, .width = 60, .height = 40};
  TapOn(kDrive, kDriveButtonPage);
  EXPECT_TRUE(Drawn(second));
  EXPECT_TRUE(Drawn(third));
  TapAt(third.x + 30, third.y + 20);
  EXPECT_TRUE(RunUntil(
      [&] { return (Product(kUnionPacific)["functions"].get<int>() & 0x400) != 0; }, 2000));
}

// The brightness reaches the locomotive while the knob turns, and the slider
// has no cancel; the sound volume is sent only by the slider's done, and its
// cancel keeps the volume the button had.
TEST_F(ButtonSetupScenarioTest, TheBrightnessFollowsTheKnobTheVolumeTheSlidersDone) {
  DriveUnionPacific();
  OpenButton(9);
  TapOn(kButtons, kType);  // a light effect at full brightness
  ASSERT_TRUE(RunUntil([&] { return Button(9)["type"] == kButtonLight; }, 2000));
  TapOn(kButtons, kBrightness);
  ASSERT_EQ(Page(), kPageSliderAdjust);
  Run(300);
  EXPECT_FALSE(Drawn(Record(kSlider, kSliderCancel)));
  constexpr std::array<std::array<int, 2>, 4> kTurns{{{500, 60}, {0, 20}, {1000, 100}, {250, 40}}};
  for (const std::array<int, 2>& turn : kTurns) {
    const int knob = turn[0];
    const int brightness = turn[1];
    SCOPED_TRACE(knob);
    c_->KnobValue = static_cast<std::uint16_t>(knob);
    EXPECT_TRUE(RunUntil([&] { return Button(9)["parameters"][2] == brightness; }, 2000));
    EXPECT_EQ(Page(), kPageSliderAdjust);
  }
  TapOn(kSlider, kSliderCancel);
  EXPECT_EQ(Page(), kPageSliderAdjust) << "no cancel to touch";
  TapOn(kSlider, kSliderDone);
  ASSERT_EQ(Page(), kPageLocomotiveButtonSetup);
  Run(1000);
  EXPECT_EQ(Button(9)["parameters"][2], 40);
  EXPECT_EQ(c_->Control.ButtonDefinitions[9].ButtonParameter3, 40);

  // Button 10 becomes a sound at full volume: none, light, sound.
  TapOn(kButtons, kNext);
  TapOn(kButtons, kType);
  TapOn(kButtons, kType);
  ASSERT_TRUE(RunUntil([&] { return Button(10)["type"] == kButtonSound; }, 2000));
  ASSERT_EQ(Button(10)["parameters"][0], 64);
  for (const int ending : {kSliderCancel, kSliderDone}) {
    SCOPED_TRACE(ending);
    TapOn(kButtons, kOutput);  // "Sound Volume"
    ASSERT_EQ(Page(), kPageSliderAdjust);
    Run(300);
    EXPECT_TRUE(Drawn(Record(kSlider, kSliderCancel)));
    c_->KnobValue = 0;
    Run(1000);
    EXPECT_EQ(Button(10)["parameters"][0], 64) << "nothing sent while the knob turns";
    TapOn(kSlider, ending);
    ASSERT_EQ(Page(), kPageLocomotiveButtonSetup);
    Run(1000);
  }
  EXPECT_EQ(Button(10)["parameters"][0], 13) << "the done sends the lowest volume";
}

// The locomotive has DCC address 3, so its buttons take a DCC function.
TEST_F(ButtonSetupScenarioTest, TheDccFunctionKeyboardShowsItsRange) {
  DriveUnionPacific();
  OpenButton(0);
  TapOn(kButtons, kDccFunction);
  ASSERT_EQ(Page(), kPageKeyboardNumeric);
  Run(300);
  constexpr const char* kKeyboard = "KE PageKeyboardNumeric";
  EXPECT_TRUE(LabelShows(Field(kKeyboard, 1), "DCC Fx"));
  EXPECT_TRUE(LabelShows(Field(kKeyboard, 2), "15")) << "beside \"Maximum\"";
  EXPECT_TRUE(LabelShows(Field(kKeyboard, 3), "0")) << "beside \"Minimum\"";
}

TEST_F(ButtonSetupScenarioTest, ASaveWithNoRoomForTheButtonsFileKeepsTheOldOne) {
  DriveUnionPacific();
  // An older file with another locomotive's buttons, then no free sector.
  std::vector<std::uint8_t> old(1 + UserButtonsFile::kRecordSize);
  old[0] = 1;
  PutU32(old, 1, 0x00AB0009);
  WriteStorageFile(UserButtonsFile::kFileName, UserButtonsFile::kFileName, "1", old);
  const std::vector<std::uint8_t> filler(c_->Fs.FsFreeSectors() * 4096u - 64u, 0);
  WriteStorageFile("Filler", "Filler", "1", filler);
  ASSERT_EQ(c_->Fs.FsFreeSectors(), 0);

  OpenButton(9);
  TapOn(kButtons, kType);
  TapOn(kButtons, kBack);
  TapOn(kSetup, kSetupSave);
  ASSERT_TRUE(RunUntil([&] { return Showing("Not Enough Memory"); }, 60000));
  EXPECT_EQ(c_->OperationBusy, 0);
  TapOn(kInformation, 1);
  EXPECT_EQ(Page(), kPageMain);

  const int index = c_->Fs.FsFindFile(UserButtonsFile::kFileName);
  ASSERT_GE(index, 0);
  const auto at = static_cast<std::uint32_t>(c_->Fs.FsHeaderLength(index));
  std::vector<std::uint8_t> kept(c_->Fs.FsFileLength(index) - at);
  c_->Fs.FsReadFile(index, at, kept);
  EXPECT_EQ(kept, old);
}

}  // namespace
}  // namespace zk
