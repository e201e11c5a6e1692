// Function buttons set up on the demo layout through the pages only: a
// light effect and a sound given to empty buttons, seen on the control page
// and in the locomotive, stored by the save, and a save that finds no room
// for the buttons' file keeping the old one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "products/button_definitions.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr const char* kMain = "KE PageMain";
constexpr const char* kSearch = "KE PageSearchForNewProducts";
constexpr const char* kSelect = "KE PageSelectProduct";
constexpr const char* kDrive = "KE PageControlLocomotive";
constexpr const char* kSetup = "KE PageLocomotiveSetup";
constexpr const char* kButtons = "KE PageLocomotiveButtonSetup";
constexpr const char* kPictures = "KE PageSelectButton";
constexpr const char* kInformation = "KE PageInformation";
constexpr std::uint32_t kController = 0x00D10001;
constexpr ProductAddress kUnionPacific = 0x00AB0001;
constexpr const char* kButtonsRead =
    "Button setup changed. Go to Adjustments (Round button on the left) and press Save.";

// Records of the pages walked through.
constexpr int kDriveSetup = 5, kDriveButtonPage = 1;
constexpr int kSetupSave = 1, kSetupButtons = 8, kSetupBack = 12;
constexpr int kType = 4, kPicture = 5, kEffect = 8, kNext = 12, kBack = 17;
constexpr int kEffectText = 2, kPageText = 3;

std::filesystem::path Demo() {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  return std::filesystem::path(bin != nullptr ? bin : "bin") / "virtual-layouts" / "demo.json";
}

class ButtonSetupScenarioTest : public test::ControllerFixture {
 protected:
  void SetUp() override {
    std::string error;
    const std::optional<LayoutDescription> demo = ReadLayoutFile(Demo(), error);
    ASSERT_TRUE(demo) << error;
    for (const ProductDescription& p : demo->products) world_.AddProduct(p);
    WorldController* node = world_.AddController({host_, guard_, storage_, disk_}, kController);
    ASSERT_NE(node, nullptr);
    c_ = &node->Controller;
    world_.RunMs(200);
    Tap(160, 120);
    ASSERT_EQ(Page(), kPageMain);
  }

  void Tap(int x, int y) {
    TouchInput& t = c_->Touch;
    t.TouchState = 0;
    t.TouchX = t.TouchDownX = static_cast<std::int16_t>(x);
    t.TouchY = t.TouchDownY = static_cast<std::int16_t>(y);
    t.TouchPending = 1;
    world_.Step();
    t.TouchState = 1;
    t.TouchPending = 1;
    world_.RunMs(250);
  }
  void TapOn(const char* layout, int record) {
    const Widget w = Record(layout, record);
    Tap(w.x + w.width / 2, w.y + w.height / 2);
  }
  bool RunUntil(const std::function<bool()>& done, int limitMs = 60000) {
    for (int ms = 0; ms < limitMs; ms += 10) {
      if (done()) return true;
      world_.RunMs(10);
    }
    return done();
  }
  bool Showing(const std::string& text) const {
    return Page() == kPageInformation && c_->AllPages.Information.Message() == text;
  }
  nlohmann::json Button(int n) const {
    for (const nlohmann::json& p : world_.ProductStates()) {
      if (p.value("address", 0U) == kUnionPacific) return p["buttons"][n];
    }
    ADD_FAILURE() << "no locomotive";
    return {};
  }

  // Found by a search, picked, and its buttons read from it.
  void DriveUnionPacific() {
    for (int i = 0; i < 12 && !c_->Products.ProductListContains(kUnionPacific); ++i) {
      TapOn(kMain, 2);
      ASSERT_TRUE(RunUntil([&] { return !c_->Transfers.SearchRunning; }));
      world_.RunMs(300);
      TapOn(kSearch, 1);
    }
    ASSERT_TRUE(c_->Products.ProductListContains(kUnionPacific));
    TapOn(kMain, 3);
    ASSERT_EQ(Page(), kPageSelectProduct);
    for (int i = 0; i < 6; ++i) {
      if (LabelShows(Record(kSelect, i + 1, true), "Union Pacific 844")) {
        Tap((i % 2) * 160 + 80, 24 + (i / 2) * 60 + 20);
        break;
      }
    }
    ASSERT_TRUE(RunUntil([&] { return Showing(kButtonsRead); }));
    TapOn(kInformation, 1);  // "Exit"
    ASSERT_EQ(Page(), kPageControlLocomotive);
  }

  // From the control page to the button setup page, at button `n`.
  void OpenButton(int n) {
    TapOn(kDrive, kDriveSetup);
    ASSERT_EQ(Page(), kPageLocomotiveSetup);
    TapOn(kSetup, kSetupButtons);
    ASSERT_EQ(Page(), kPageLocomotiveButtonSetup);
    EXPECT_TRUE(LabelShows(Record(kButtons, 0, true), "Loco. Button Setup"));
    while (c_->AllPages.LocomotiveButtonSetup.CurrentButton() < n) TapOn(kButtons, kNext);
    world_.RunMs(300);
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
        Tap(160, field.y + 14);
        break;
      }
    }
    ASSERT_EQ(Page(), kPageLocomotiveButtonSetup) << name << " was not offered";
    world_.RunMs(300);
  }

  // Picture `i` of the first screen of the picture page.
  void ChoosePicture(int i) {
    TapOn(kButtons, kPicture);
    ASSERT_EQ(Page(), kPageSelectButton);
    Tap(65 * (i % 5) + 30, 30 + 42 * (i / 5) + 20);
    ASSERT_EQ(Page(), kPageLocomotiveButtonSetup);
    world_.RunMs(300);
  }

  // The setup page's save, to its end.
  void Save() {
    TapOn(kButtons, kBack);
    ASSERT_EQ(Page(), kPageLocomotiveSetup);
    TapOn(kSetup, kSetupSave);
    ASSERT_TRUE(RunUntil(
        [&] { return c_->OperationBusy == 0 && c_->AllPages.LocomotiveSetup.Step() == 0; }));
    world_.RunMs(300);
  }

  VirtualWorld world_;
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
  Tap(third.x + 30, third.y + 20);
  EXPECT_TRUE(RunUntil(
      [&] {
        for (const nlohmann::json& p : world_.ProductStates()) {
          if (p.value("address", 0U) == kUnionPacific)
            return (p["functions"].get<int>() & 0x400) != 0;
        }
        return false;
      },
      2000));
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
  ASSERT_TRUE(RunUntil([&] { return Showing("Not Enough Memory"); }));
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
