// The sound, DCC and QVM pages on the demo layout, through the pages only:
// the G-series Shay is found, driven, and its settings changed, saved and
// read back after the locomotive was switched off and on again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "controller/controller_fixture.h"
#include "virtual/layout_file.h"
#include "virtual/simulated_locomotive.h"
#include "virtual/virtual_world.h"

namespace zk {
namespace {

constexpr const char* kMain = "KE PageMain";
constexpr const char* kSearch = "KE PageSearchForNewProducts";
constexpr const char* kSelect = "KE PageSelectProduct";
constexpr const char* kDrive = "KE PageControlLocomotive";
constexpr const char* kSetup = "KE PageLocomotiveSetup";
constexpr const char* kSound = "KE PageLocoSetupAdvancedSound";
constexpr const char* kDcc = "KE PageLocoSetupDcc";
constexpr const char* kQvm = "KE PageLocoSetupQvm";
constexpr const char* kNumber = "KE PageKeyboardNumeric";
constexpr const char* kInformation = "KE PageInformation";
constexpr std::uint32_t kController = 0x00D10001;
constexpr ProductAddress kShay = 0x00AB0002;
constexpr ProductAddress kUnionPacific = 0x00AB0001;
constexpr const char* kButtonsRead =
    "Button setup changed. Go to Adjustments (Round button on the left) and press Save.";

// Records of the pages that lead here.
constexpr int kDriveSetup = 5, kSetupSave = 1, kSetupMore = 11, kSetupBack = 12;
constexpr int kNumberOk = 13, kNumberCancel = 14;

std::filesystem::path Demo() {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  return std::filesystem::path(bin != nullptr ? bin : "bin") / "virtual-layouts" / "demo.json";
}

class SoundDccQvmTest : public test::ControllerFixture {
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
    world_.RunMs(300);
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
  // Button `record` of `layout` drawn with the image `state` of its source.
  bool Shows(const char* layout, int record, std::uint16_t state) {
    Widget w = Record(layout, record);
    w.ImageNumber = state;
    return OnScreen(layout, w);
  }
  // The widget's picture from `layout` is on the screen, pixel for pixel.
  bool OnScreen(const char* layout, const Widget& w) {
    auto scratch = std::make_unique<FrameBuffer>();
    Drawing drawing(*scratch, c_->Fs);
    Widgets widgets(drawing);
    widgets.SetLayoutName(layout);
    widgets.DrawWidget(w);
    for (int y = w.y; y < w.y + w.height; ++y) {
      for (int x = w.x; x < w.x + w.width; ++x) {
        if (Pixel(x, y) != scratch->Cell(x, y)) return false;
      }
    }
    return true;
  }
  bool Field(const char* layout, int record, const char* text) {
    return LabelShows(Record(layout, record, true), text);
  }

  void FindAndDrive(ProductAddress address, const char* name) {
    for (int i = 0; i < 12 && !c_->Products.ProductListContains(address); ++i) {
      TapOn(kMain, 2);
      ASSERT_EQ(Page(), kPageSearchForNewProducts);
      ASSERT_TRUE(RunUntil([&] { return !c_->Transfers.SearchRunning; }));
      world_.RunMs(300);
      TapOn(kSearch, 1);
    }
    ASSERT_TRUE(c_->Products.ProductListContains(address));
    TapOn(kMain, 3);
    ASSERT_EQ(Page(), kPageSelectProduct);
    int tile = -1;
    for (int i = 0; i < 6 && tile < 0; ++i) {
      if (LabelShows(Record(kSelect, i + 1, true), name)) tile = i;
    }
    ASSERT_GE(tile, 0) << name << " has no tile";
    Tap((tile % 2) * 160 + 80, 24 + (tile / 2) * 60 + 20);
    // Its buttons are read once, which the controller then reports.
    ASSERT_TRUE(RunUntil([&] { return Showing(kButtonsRead); }));
    TapOn(kInformation, 1);  // "Exit"
    ASSERT_EQ(Page(), kPageControlLocomotive);
  }
  void OpenSetup() {
    TapOn(kDrive, kDriveSetup);
    ASSERT_EQ(Page(), kPageLocomotiveSetup) << c_->AllPages.Information.Message();
    world_.RunMs(500);
  }
  // Digits typed on the number keyboard, then OK or cancel.
  void Type(const char* digits, bool ok = true) {
    ASSERT_EQ(Page(), kPageKeyboardNumeric);
    for (const char* d = digits; *d != '\0'; ++d) TapOn(kNumber, *d - '0');
    TapOn(kNumber, ok ? kNumberOk : kNumberCancel);
    world_.RunMs(500);
  }
  nlohmann::json Shay() const {
    for (const nlohmann::json& p : world_.ProductStates()) {
      if (p.value("address", 0U) == kShay) return p;
    }
    ADD_FAILURE() << "no Shay";
    return {};
  }

  VirtualWorld world_;
};

TEST_F(SoundDccQvmTest, SettingsMadeOnThePagesAreSavedAndReadBackAfterARestart) {
  FindAndDrive(kShay, "Westside Lumber Shay 15");
  OpenSetup();

  // A QVM model: the setup page leads to the QVM page first. QVM starts off,
  // without the inputs.
  TapOn(kSetup, kSetupMore);
  ASSERT_EQ(Page(), kPageLocoSetupQvm);
  world_.RunMs(500);
  EXPECT_TRUE(Field(kQvm, 0, "Loco Setup QVM"));
  EXPECT_TRUE(Shows(kQvm, 6, 6));
  EXPECT_FALSE(Drawn(Record(kQvm, 12)));
  TapOn(kQvm, 6);
  EXPECT_TRUE(Shows(kQvm, 6, 5));
  EXPECT_TRUE(Field(kQvm, 5, "5"));
  EXPECT_TRUE(Field(kQvm, 6, "Page 1"));

  // Input 2 switches button 3 for 12 s.
  TapOn(kQvm, 11);
  EXPECT_TRUE(Shows(kQvm, 10, 1));
  EXPECT_TRUE(Shows(kQvm, 11, 4));
  TapOn(kQvm, 13);
  TapOn(kQvm, 13);
  EXPECT_TRUE(OnScreen(kQvm, Widget{159 + 3 * 30, 120, 29, 20, 0, 11})) << "the mark on button 3";
  TapOn(kQvm, 7);
  Type("12");
  ASSERT_EQ(Page(), kPageLocoSetupQvm);
  EXPECT_TRUE(Field(kQvm, 5, "12"));
  EXPECT_EQ(Shay()["qvmInputs"], nlohmann::json::array({0, 5, 3, 12}));

  // The DCC page: the address typed, the QVM option on.
  TapOn(kQvm, 4);
  ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
  world_.RunMs(500);
  EXPECT_TRUE(Field(kDcc, 0, "Setup DCC / Analog"));
  EXPECT_TRUE(Field(kDcc, 1, "3"));
  EXPECT_TRUE(Shows(kDcc, 4, 4));
  TapOn(kDcc, 5);
  Type("1234");
  ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
  EXPECT_TRUE(Field(kDcc, 1, "1234"));
  TapOn(kDcc, 9);
  EXPECT_TRUE(Shows(kDcc, 9, 1));

  // The sound page, as the speed table page opens it: the compressor off
  // and the chuff rate slid to 75 %.
  c_->Pages.RequestedPage = kPageLocoSetupAdvancedSound;
  world_.RunMs(500);
  EXPECT_TRUE(Field(kSound, 0, "Loco. Advanced Sound"));
  EXPECT_TRUE(Field(kSound, 1, "100%"));
  EXPECT_TRUE(Shows(kSound, 10, 42));
  TapOn(kSound, 10);
  EXPECT_TRUE(Shows(kSound, 10, 43));
  TapOn(kSound, 5);
  ASSERT_EQ(Page(), kPageSliderAdjust);
  c_->KnobValue = 250;
  world_.RunMs(300);
  EXPECT_EQ(Shay()["chuffRate"], 75) << "heard while sliding";
  TapOn("KE PageSliderAdjust", 1);  // done
  ASSERT_EQ(Page(), kPageLocoSetupAdvancedSound);
  world_.RunMs(300);
  EXPECT_TRUE(Field(kSound, 1, "75%"));

  const nlohmann::json live = Shay();
  EXPECT_EQ(live["options"], 0x04);
  EXPECT_EQ(live["dccWord"], 1234);
  EXPECT_EQ(live["qvmOptions"], 0x06);

  // Saved on the setup page, then the locomotive is switched off and on.
  TapOn(kSound, 9);
  ASSERT_EQ(Page(), kPageLocomotiveSetup);
  TapOn(kSetup, kSetupSave);
  ASSERT_TRUE(RunUntil([&] {
    return c_->AllPages.LocomotiveSetup.Step() == PageLocomotiveSetup::SAVE_IDLE &&
           c_->OperationBusy == 0;
  }));
  world_.FindProduct(kShay)->PowerCycle();
  TapOn(kSetup, kSetupBack);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  world_.RunMs(2000);
  OpenSetup();

  TapOn(kSetup, kSetupMore);
  ASSERT_EQ(Page(), kPageLocoSetupQvm);
  world_.RunMs(500);
  EXPECT_TRUE(Shows(kQvm, 6, 5));
  EXPECT_TRUE(Shows(kQvm, 11, 4)) << "input 2 is still the one edited";
  EXPECT_TRUE(Field(kQvm, 5, "12"));
  TapOn(kQvm, 4);
  ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
  world_.RunMs(500);
  EXPECT_TRUE(Field(kDcc, 1, "1234"));
  EXPECT_TRUE(Shows(kDcc, 9, 1));
  c_->Pages.RequestedPage = kPageLocoSetupAdvancedSound;
  world_.RunMs(500);
  EXPECT_TRUE(Field(kSound, 1, "75%"));
  EXPECT_TRUE(Shows(kSound, 10, 43));
  EXPECT_EQ(Shay()["qvmInputs"], nlohmann::json::array({0, 5, 3, 12}));
}

TEST_F(SoundDccQvmTest, ModeButtonAddressLimitsThreeWayChuffAndButtonBounds) {
  FindAndDrive(kShay, "Westside Lumber Shay 15");
  OpenSetup();
  TapOn(kSetup, kSetupMore);
  TapOn(kQvm, 4);
  ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
  world_.RunMs(500);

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
    world_.RunMs(500);
    TapOn(kDcc, 4);
    EXPECT_EQ(Shay()["dccWord"], m.pressed) << m.word;
    EXPECT_TRUE(Shows(kDcc, 4, m.state)) << m.word;
    EXPECT_FALSE(Drawn(Record(kDcc, 5))) << "no address in an analog mode";
    TapOn(kDcc, 4);
    EXPECT_EQ(Shay()["dccWord"], m.again) << m.word;
    EXPECT_TRUE(Field(kDcc, 1, "3")) << m.word;
  }

  // Addresses outside 1..9999 are refused; a cancel changes nothing.
  for (const char* typed : {"0", "10000"}) {
    TapOn(kDcc, 5);
    Type(typed);
    EXPECT_EQ(Page(), kPageKeyboardNumeric) << typed;
    TapOn(kNumber, kNumberCancel);
    world_.RunMs(500);
    ASSERT_EQ(Page(), kPageLocoSetupDccAnalog);
    EXPECT_EQ(Shay()["dccWord"], 3) << typed;
  }

  // Three-way chuff on the G-series module: on at 100, then round the three
  // settings; a fourth value goes to 100.
  c_->Pages.RequestedPage = kPageLocoSetupAdvancedSound;
  world_.RunMs(500);
  TapOn(kSound, 11);
  EXPECT_TRUE(Shows(kSound, 11, 3));
  EXPECT_FALSE(Drawn(Record(kSound, 5))) << "the slider button gives way";
  EXPECT_TRUE(Shows(kSound, 12, 5));
  for (const auto& [rate, state] : {std::pair{101, 6}, std::pair{102, 4}, std::pair{100, 5}}) {
    TapOn(kSound, 12);
    EXPECT_EQ(Shay()["chuffRate"], rate);
    EXPECT_TRUE(Shows(kSound, 12, static_cast<std::uint16_t>(state))) << rate;
  }
  const std::array<std::uint8_t, 1> odd{103};
  c_->Control.WriteConfigurationValue(kLocoConfigChuffRate, odd);
  c_->Control.LocomotiveConfiguration.ChuffRate = 103;
  world_.RunMs(300);
  TapOn(kSound, 12);
  EXPECT_EQ(Shay()["chuffRate"], 100);
  // Three-way off again: the slider button is back.
  TapOn(kSound, 11);
  EXPECT_TRUE(Shows(kSound, 11, 2));
  EXPECT_FALSE(Drawn(Record(kSound, 12)));
  EXPECT_TRUE(Drawn(Record(kSound, 5)));

  // The QVM grid: button numbers stop at 0 and 15; 9 is on page 2.
  c_->Pages.RequestedPage = kPageLocoSetupQvm;
  world_.RunMs(500);
  TapOn(kQvm, 6);
  TapOn(kQvm, 14);
  EXPECT_EQ(Shay()["qvmInputs"][0], 0);
  for (int i = 0; i < 9; ++i) TapOn(kQvm, 13);
  EXPECT_TRUE(Field(kQvm, 6, "Page 2"));
  EXPECT_TRUE(OnScreen(kQvm, Widget{189, 120, 29, 20, 0, 11}));
  for (int i = 0; i < 8; ++i) TapOn(kQvm, 13);
  EXPECT_EQ(Shay()["qvmInputs"][0], 15);
  for (int i = 0; i < 11; ++i) TapOn(kQvm, 14);
  EXPECT_TRUE(Field(kQvm, 6, "Page 1"));
  EXPECT_TRUE(OnScreen(kQvm, Widget{159, 140, 29, 20, 0, 11}));

  // Switched off, the page is drawn again without the inputs.
  TapOn(kQvm, 6);
  EXPECT_FALSE(Drawn(Record(kQvm, 12)));
  EXPECT_TRUE(Shows(kQvm, 6, 6));
}

}  // namespace
}  // namespace zk
