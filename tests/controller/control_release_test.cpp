// What a controller lets go of on the demo layout: home from the locomotive
// pages, a product another controller took, a refused retake. Worked by
// touches, the knob and time, with a second controller where one is needed;
// checked on the screen and on the products as the layout reports them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "controller/demo_layout_fixture.h"
#include "virtual/simulated_control.h"

namespace zk {
namespace {

constexpr std::uint32_t kSecond = 0x12345679;
constexpr ProductAddress kUnionPacific = 0x00AB0001;
constexpr ProductAddress kMainLinePower = 0x00AB0101;
constexpr ProductAddress kEastYardLadder = 0x00AB0201;
constexpr ProductAddress kStation = 0x00CC0001;
constexpr const char* kMain = "KE PageMain";
constexpr const char* kInformation = "KE PageInformation";
constexpr const char* kUnionPacificName = "Union Pacific 844";
// The main page's buttons to the turnouts and to the other accessories.
constexpr int kTurnouts = 4, kAccessories = 5;

// Line `i` of the message page.
Widget MessageLine(int i) {
  return Widget{.x = 0,
                .y = static_cast<std::int16_t>(115 + 18 * i),
                .width = 320,
                .height = 18,
                .font = kFontMedium,
                .flags = TextCentred,
                .foreground = 0xF800,
                .background = 0xFFFF};
}

class ControlReleaseTest : public test::DemoLayoutFixture {
 protected:
  // Every product of the demo is in the list, as searches put them there.
  bool Listed(const ProductDescription&) const override { return true; }

  void Turn(std::uint16_t value) {
    c_->KnobValue = value;
    Run(400);
  }
  // A product the layout reports with no controller in touch.
  bool LetGo(ProductAddress address) const { return Product(address)["controller"].is_null(); }
  SimulatedProduct& Simulated(ProductAddress address) {
    return *layout_->World().FindProduct(address);
  }
  // A second controller that knows every product of the demo.
  Controller& Second() {
    second_ = std::make_unique<test::OwnServices>(ResourceFolder());
    Controller& second = world_->AddController(second_->Services(), kSecond)->Controller;
    Controller* own = std::exchange(c_, &second);
    Run(100);
    TapAt(160, 120);  // past the start page
    ListDemoProducts();
    c_ = own;
    return second;
  }
  // `act` done on `other`'s screen.
  void On(Controller& other, const std::function<void()>& act) {
    Controller* own = std::exchange(c_, &other);
    act();
    c_ = own;
  }

 public:
  // Each kind opened on its control page from the main page, and a command
  // sent with its control handle; the table of kinds names them.
  void OpenFromMain(int button, const char* name, PageId page) {
    TapOn(kMain, button);
    ASSERT_EQ(Page(), kPageSelectProduct);
    TapTile(name);
    ASSERT_TRUE(RunUntil([&] { return Page() == page; }));
    Run(1000);
  }
  void OpenSupply() { OpenFromMain(kAccessories, "Main Line Power", kPageControlPowerSupply); }
  void OpenLadder() { OpenFromMain(kTurnouts, "East Yard Ladder", kPageControlTurnout); }
  void OpenStation() { OpenFromMain(kAccessories, "Yard Command Station", kPageControlDccCs); }
  void DriveLocomotive() { DriveListed(kUnionPacificName); }
  void SwitchSupplyOn() { TapOn("KE PageControlPowerSupply", 0); }
  void ThrowFirstTurnout() { TapOn("KE PageControlTurnout", 2); }
  void RenameStation() {
    TapOn("KE PageControlDccCs", 5);
    ASSERT_EQ(Page(), kPageProductBasicSetup);
    Run(300);
    TapOn("KE PageProductBasicSetup", 5);
    Type({24, 0, 17, 3});  // "Yard"
  }
  void TurnKnob() { Turn(400); }

 protected:
  std::unique_ptr<test::OwnServices> second_;
};

struct TakenKind {
  const char* kind;
  ProductAddress address;
  void (ControlReleaseTest::*open)();
  void (ControlReleaseTest::*act)();
  // What the product holds after a restart while nobody controls it.
  const char* field;
  nlohmann::json restarted;
};

// Home from any page of the locomotive group lets the driven locomotive go:
// the knob drives nothing any more, and once the locomotive has stood ten
// seconds its PINGs end, so that it loses touch with the controller.
TEST_F(ControlReleaseTest, HomeFromTheLocomotivePagesLetsTheLocomotiveGo) {
  constexpr std::array<PageId, 14> kPages{kPageControlLocomotive,
                                          kPageLocomotiveInformation,
                                          kPageInformation,
                                          kPageKeyboardNumeric,
                                          kPageKeyboardAlphaNumeric,
                                          kPageLocomotiveButtonSetup,
                                          kPageLocomotiveSetupAdvanced1,
                                          kPageViewLinkedLocomotives,
                                          kPageLocomotiveSetupAdvanced2,
                                          kPageLocoSetupAdvancedSound,
                                          kPageLocoSetupAutoMotorCurrent,
                                          kPageLocoSetupDccAnalog,
                                          kPageLocoSetupSpeedTable,
                                          kPageLocoSetupQvm};
  for (const PageId page : kPages) {
    SCOPED_TRACE(page);
    DriveListed(kUnionPacificName);
    Turn(400);
    ASSERT_EQ(Product(kUnionPacific)["speed"], 400);
    Turn(0);
    // The way there does not matter: the page is where home is pressed.
    c_->Pages.RequestedPage = page;
    Run(300);
    ASSERT_EQ(Page(), page);
    c_->GoHome();
    Run(300);
    ASSERT_EQ(Page(), kPageMain);
    Turn(700);
    EXPECT_EQ(Product(kUnionPacific)["speed"], 0) << "the knob drives nothing";
    EXPECT_TRUE(RunUntil([&] { return LetGo(kUnionPacific); }, 20000)) << "its PINGs ended";
  }
}

// A locomotive that asks to stay selected keeps its PINGs, but the knob is
// no longer its.
TEST_F(ControlReleaseTest, HomeLeavesALocomotiveThatHoldsSelectedButOffTheKnob) {
  ASSERT_TRUE(Simulated(kUnionPacific).SetStatus("readings.hold", 1));
  DriveListed(kUnionPacificName);
  Turn(400);
  c_->GoHome();
  Run(300);
  ASSERT_EQ(Page(), kPageMain);
  Turn(700);
  EXPECT_EQ(Product(kUnionPacific)["speed"], 400);
  Run(8000);
  EXPECT_EQ(Product(kUnionPacific)["controller"], kController) << "still in touch";
}

// Another controller, out of this one's range, takes the product: no
// release reaches this one, whose next command is refused instead. The
// refusal ends its status request as a release does, so that when the
// product restarts nobody takes it back and nothing is pushed into it.
TEST_F(ControlReleaseTest, AProductTakenAwayByARefusalIsNoLongerPolled) {
  const std::array<TakenKind, 4> kKinds{{
      {"locomotive", kUnionPacific, &ControlReleaseTest::DriveLocomotive,
       &ControlReleaseTest::TurnKnob, "speed", 0},
      {"power supply", kMainLinePower, &ControlReleaseTest::OpenSupply,
       &ControlReleaseTest::SwitchSupplyOn, "outputOn", false},
      {"module", kEastYardLadder, &ControlReleaseTest::OpenLadder,
       &ControlReleaseTest::ThrowFirstTurnout, "outputs", 0},
      {"station", kStation, &ControlReleaseTest::OpenStation, &ControlReleaseTest::RenameStation,
       "output", false},
  }};
  for (const TakenKind& kind : kKinds) {
    SCOPED_TRACE(kind.kind);
    (this->*kind.open)();
    ASSERT_EQ(Product(kind.address)["controller"], kController);
    Controller& second = Second();
    ASSERT_TRUE(world_->Air().SetOutOfRange(kController, kSecond));
    On(second, [&] { (this->*kind.open)(); });
    ASSERT_EQ(Product(kind.address)["controller"], kSecond);

    (this->*kind.act)();
    ASSERT_TRUE(RunUntil([&] { return Showing("Control taken away!"); }));
    TapOn(kInformation, 1);  // "Exit"
    ASSERT_EQ(Page(), kPageMain);
    world_->RemoveController(second);
    Simulated(kind.address).PowerCycle();
    Run(3000);
    EXPECT_TRUE(LetGo(kind.address)) << "nobody took it back";
    EXPECT_EQ(Product(kind.address)[kind.field], kind.restarted);
    ASSERT_TRUE(world_->Air().SetOutOfRange(kController, kSecond, false));
  }
}

// A driven locomotive restarts while it is busy: every retake is refused.
// The user is told, and the locomotive is given up, so that it does not set
// off again by itself once it is free.
TEST_F(ControlReleaseTest, ALocomotiveThatRefusesToBeTakenAgainIsGivenUp) {
  DriveListed(kUnionPacificName);
  Turn(400);
  ASSERT_TRUE(Simulated(kUnionPacific).SetStatus("busy", 1));
  Simulated(kUnionPacific).PowerCycle();
  ASSERT_TRUE(RunUntil([&] { return Showing("Take control denied!"); }));
  TapOn(kInformation, 1);  // "Exit"
  EXPECT_EQ(Page(), kPageSelectProduct);
  ASSERT_TRUE(Simulated(kUnionPacific).SetStatus("busy", 0));
  Run(3000);
  EXPECT_TRUE(LetGo(kUnionPacific));
  EXPECT_EQ(Product(kUnionPacific)["speed"], 0);
}

// The message that the buttons were read is still open when another
// controller takes the locomotive: the new message takes the old one's
// place, none of its lines left over.
TEST_F(ControlReleaseTest, AMessageReplacesTheOneOnTheScreenWhole) {
  TapOn(kMain, 3);
  TapTile(kUnionPacificName);
  ASSERT_TRUE(RunUntil([&] { return Showing(kButtonsRead); }, 60000));
  Controller& second = Second();
  On(second, [&] { DriveListed(kUnionPacificName); });
  ASSERT_TRUE(RunUntil([&] { return Showing("Control taken away!"); }));
  Run(300);
  EXPECT_TRUE(LabelShows(MessageLine(0), "Control taken away!"));
  EXPECT_FALSE(Drawn(MessageLine(1)));
  EXPECT_FALSE(Drawn(MessageLine(2)));
}

}  // namespace
}  // namespace zk
