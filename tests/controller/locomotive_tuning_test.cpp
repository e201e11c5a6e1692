// The speed and motor tuning pages on whole controllers: a simulated
// locomotive on the virtual air, reached from its control and setup pages by
// touches; what the locomotive keeps is checked on the locomotive itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "controller/demo_layout_fixture.h"
#include "virtual/simulated_locomotive.h"

namespace zk {
namespace {

constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kLoco = 0x00AB0001;
constexpr const char* kControl = "KE PageControlLocomotive";
constexpr const char* kSetup = "KE PageLocomotiveSetup";
constexpr const char* kSpeed = "KE PageLocomotiveSetupAdvanced1";
constexpr const char* kTable = "KE PageLocoSetupSpeedTable";
constexpr const char* kMotor = "KE PageLocomotiveSetupAdvanced2";
constexpr const char* kAuto = "KE PageLocoSetupAutoMotorCurren";
constexpr const char* kSlider = "KE PageSliderAdjust";
constexpr const char* kQuestion = "KE PageInformation";

// Records that lead from page to page.
constexpr int kSetupButton = 5;                                                 // control page
constexpr int kSave = 1, kAdvanced = 10, kMore = 11, kBack = 12;                // setup page
constexpr int kStartSpeed = 4, kAcceleration = 5, kTopSpeed = 7, kToMotor = 8;  // page 22
constexpr int kTableBack = 7, kNextPoint = 12, kAdjustPoint = 13, kPreviousPoint = 11;
constexpr int kCurrent = 4, kOption3 = 5, kOptionBit08 = 7, kMotorDefaults = 11;  // page 27
constexpr int kAutoStart = 6;
constexpr int kSliderDone = 1, kFirstAnswer = 2, kThirdAnswer = 3;

class LocomotiveTuningTest : public test::WorldFixture {
 protected:
  LocomotiveTuningTest() { world_ = &locomotive_; }

  // A locomotive of `model` under control, its setup page open.
  void Open(const char* model) {
    ProductDescription spec;
    spec.kind = SimulatedLocomotive::kKind;
    spec.address = kLoco;
    spec.name = "Big Boy";
    spec.model = model;
    spec.picture = "KE Loco";
    loco_ = &world_->AddProduct<SimulatedLocomotive>(spec);
    WorldController* node = world_->AddController({host_, guard_, storage_, disk_}, kController);
    ASSERT_NE(node, nullptr);
    c_ = &node->Controller;
    Run(100);
    TapAt(160, 120);  // past the start page
    record_.Address = kLoco;
    record_.Kind = PRODUCT_LOCOMOTIVE;
    CopyText(record_.Model, model);
    CopyText(record_.Name, "Big Boy");
    CopyText(record_.PictureName, "KE Loco");
    WriteList({record_});
    LocomotiveSlot* slot = c_->Control.LocomotiveSlotAdd(record_);
    ASSERT_NE(slot, nullptr);
    c_->Control.PickLocomotive(*slot);
    ASSERT_TRUE(RunUntil([&] { return Showing(kButtonsRead); }, 8000));
    TapOn(kQuestion, 1);  // "Exit"
    ASSERT_TRUE(RunUntil([&] { return Page() == kPageControlLocomotive; }, 8000));
    Run(200);
    TapOn(kControl, kSetupButton);
    ASSERT_EQ(Page(), kPageLocomotiveSetup);
    Run(300);
  }

  // The slider opened by `record` of `layout`, the knob at `knob` (0..1000)
  // and done touched; the slider's value.
  std::int32_t Slide(const char* layout, int record, std::uint16_t knob) {
    TapOn(layout, record);
    EXPECT_EQ(Page(), kPageSliderAdjust);
    c_->KnobValue = knob;
    Run(300);
    const std::int32_t value = c_->AllPages.Slider.Request.value;
    TapOn(kSlider, kSliderDone);
    Run(500);
    return value;
  }
  void Answer(int record) {
    ASSERT_EQ(Page(), kPageInformation);
    TapOn(kQuestion, record);
    Run(500);
  }
  const LocomotiveConfiguration& Configuration() const {
    return c_->Control.LocomotiveConfiguration;
  }
  bool Saved() {
    TapOn(kSetup, kSave);
    return RunUntil(
        [&] {
          return Page() == kPageLocomotiveSetup && c_->AllPages.LocomotiveSetup.Step() == 0 &&
                 c_->OperationBusy == 0 && !c_->Products.ProductListBusy();
        },
        8000);
  }

  VirtualWorld locomotive_;
  SimulatedLocomotive* loco_ = nullptr;
  ProductRecord record_;
};

// ---- Speed ----------------------------------------------------------------

TEST_F(LocomotiveTuningTest, TopSpeedAndSpeedTableAreSavedAndReadBackAfterARestart) {
  Open("VD-1");
  TapOn(kSetup, kAdvanced);
  ASSERT_EQ(Page(), kPageLocomotiveSetupAdvanced1);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSpeed, 0), "Loco. Setup Advanced 1"));
  EXPECT_TRUE(LabelShows(Field(kSpeed, 2), "100.0 %"));
  EXPECT_TRUE(LabelShows(Field(kSpeed, 3), "2.5 Sec"));

  // Top speed 80 %: the straight table is bent to end there, live.
  EXPECT_EQ(Slide(kSpeed, kTopSpeed, 714), 800);
  ASSERT_EQ(Page(), kPageLocomotiveSetupAdvanced1);
  EXPECT_EQ(loco_->Tuning().speedTable[20], 800);
  EXPECT_EQ(loco_->Tuning().speedTable[10], 400);
  Run(300);
  EXPECT_TRUE(LabelShows(Field(kSpeed, 2), "80.0 %"));
  // Acceleration goes to the locomotive only with done.
  EXPECT_EQ(Slide(kSpeed, kAcceleration, 1000), 200);
  Run(300);
  EXPECT_EQ(loco_->Tuning().acceleration, 200);
  EXPECT_TRUE(LabelShows(Field(kSpeed, 3), "20.0 Sec"));

  // One point of the table, raised: the later points follow it up.
  TapOn(kSpeed, 9);
  ASSERT_EQ(Page(), kPageLocomotiveSetup);
  TapOn(kSetup, kMore);
  ASSERT_EQ(Page(), kPageLocoSetupSpeedTable);
  Run(300);
  EXPECT_EQ(c_->AllPages.SpeedTable.SelectedPoint, 10u);
  TapOn(kTable, kNextPoint);
  EXPECT_EQ(c_->AllPages.SpeedTable.SelectedPoint, 11u);
  EXPECT_EQ(Slide(kTable, kAdjustPoint, 1000), 820);  // point 11: up to 82.0 %
  ASSERT_EQ(Page(), kPageLocoSetupSpeedTable);
  EXPECT_EQ(c_->AllPages.SpeedTable.SelectedPoint, 11u) << "kept across the slider";
  const std::array<std::uint16_t, 21> bent = loco_->Tuning().speedTable;
  EXPECT_EQ(bent[10], 400);
  EXPECT_EQ(bent[11], 820);
  EXPECT_EQ(bent[12], 820);
  EXPECT_EQ(bent[20], 820);
  TapOn(kTable, kTableBack);
  ASSERT_EQ(Page(), kPageLocomotiveSetup);
  ASSERT_TRUE(Saved());

  // The locomotive restarts: it keeps what was saved, not a later change.
  c_->Control.SetTopSpeed(900);
  Run(300);
  loco_->Restart();
  EXPECT_EQ(loco_->Tuning().speedTable, bent);
  TapOn(kSetup, kBack);
  ASSERT_EQ(Page(), kPageControlLocomotive);
  Run(2000);
  TapOn(kControl, kSetupButton);
  TapOn(kSetup, kAdvanced);
  ASSERT_EQ(Page(), kPageLocomotiveSetupAdvanced1);
  Run(500);
  EXPECT_EQ(Configuration().SpeedTable, bent);
  EXPECT_EQ(Configuration().Acceleration, 200);
  EXPECT_TRUE(LabelShows(Field(kSpeed, 2), "82.0 %"));
  EXPECT_TRUE(LabelShows(Field(kSpeed, 3), "20.0 Sec"));
}

// Each slider at both ends of the knob; the value is what reaches the
// locomotive.
TEST_F(LocomotiveTuningTest, KnobLimitsAtBothEnds) {
  Open("VD-1");
  struct Case {
    int record;
    std::uint16_t knob;
    std::int32_t value;
    std::function<int(const LocomotiveTuning&)> kept;
  };
  const auto first = [](const LocomotiveTuning& t) { return t.speedTable[0]; };
  const auto last = [](const LocomotiveTuning& t) { return t.speedTable[20]; };
  const auto acceleration = [](const LocomotiveTuning& t) { return t.acceleration; };
  const auto deceleration = [](const LocomotiveTuning& t) { return t.deceleration; };
  TapOn(kSetup, kAdvanced);
  ASSERT_EQ(Page(), kPageLocomotiveSetupAdvanced1);
  Run(500);
  for (const Case& t :
       {Case{kStartSpeed, 0, 0, first}, Case{kStartSpeed, 1000, 600, first},
        Case{kTopSpeed, 0, 300, last}, Case{kTopSpeed, 1000, 1000, last},
        Case{kAcceleration, 0, 1, acceleration}, Case{kAcceleration, 1000, 200, acceleration},
        Case{6, 0, 1, deceleration}, Case{6, 1000, 200, deceleration}}) {
    SCOPED_TRACE(testing::Message() << "record " << t.record << " knob " << t.knob);
    EXPECT_EQ(Slide(kSpeed, t.record, t.knob), t.value);
    Run(300);
    EXPECT_EQ(t.kept(loco_->Tuning()), t.value);
  }

  // The speed table's first and last points: 0..60 % and 30..100 %.
  TapOn(kSpeed, 9);
  TapOn(kSetup, kMore);
  ASSERT_EQ(Page(), kPageLocoSetupSpeedTable);
  for (int i = 0; i < 10; ++i) TapOn(kTable, kPreviousPoint);
  ASSERT_EQ(c_->AllPages.SpeedTable.SelectedPoint, 0u);
  EXPECT_EQ(Slide(kTable, kAdjustPoint, 1000), 600);
  EXPECT_EQ(Slide(kTable, kAdjustPoint, 0), 0);
  TapOn(kTable, kPreviousPoint);
  ASSERT_EQ(c_->AllPages.SpeedTable.SelectedPoint, 20u) << "0 wraps to 20";
  EXPECT_EQ(Slide(kTable, kAdjustPoint, 0), 300);
  EXPECT_EQ(Slide(kTable, kAdjustPoint, 1000), 1000);
  Run(300);
  EXPECT_EQ(loco_->Tuning().speedTable[20], 1000);

  // The motor current: 500..4500 mA; the G series has its own range.
  TapOn(kTable, kTableBack);
  TapOn(kSetup, kAdvanced);
  TapOn(kSpeed, kToMotor);
  ASSERT_EQ(Page(), kPageLocomotiveSetupAdvanced2);
  for (const auto& [knob, value] : {std::pair{0, 500}, std::pair{1000, 4500}}) {
    TapOn(kMotor, kCurrent);
    Answer(kThirdAnswer);  // "No": set it by hand
    ASSERT_EQ(Page(), kPageSliderAdjust);
    c_->KnobValue = static_cast<std::uint16_t>(knob);
    Run(300);
    TapOn(kSlider, kSliderDone);
    Run(500);
    EXPECT_EQ(loco_->Tuning().motorCurrent, value);
  }
  EXPECT_EQ(Record(kMotor, 0, true, true).maximum, 4500) << "the layout's, before any draw";
}

// The straight line between the first and last point, and the table kept
// rising when one point moves.
TEST_F(LocomotiveTuningTest, SpeedTablePointsStayInOrder) {
  Open("VD-1");
  ProductControl& control = c_->Control;
  auto& table = control.LocomotiveConfiguration.SpeedTable;
  control.ReadConfigurationItem(kLocoConfigSpeedTable);
  Run(500);
  ASSERT_TRUE(control.SpeedTableActive());
  control.SetTopSpeed(900);
  control.SetStartSpeed(100);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i], static_cast<std::uint16_t>(100 + 40 * i)) << i;
  }

  // Raised above point 11: 11 and on follow; lowered below 9: 9 and before.
  control.SetSpeedTablePoint(10, 700, table[10]);
  EXPECT_EQ(table[9], 460);
  for (std::size_t i = 10; i <= 15; ++i) EXPECT_EQ(table[i], 700) << i;
  EXPECT_EQ(table[16], 740);
  control.SetSpeedTablePoint(10, 200, table[10]);
  for (std::size_t i = 3; i <= 10; ++i) EXPECT_EQ(table[i], 200) << i;
  EXPECT_EQ(table[2], 180);
  EXPECT_EQ(table[11], 700);
  Run(500);
  EXPECT_EQ(loco_->Tuning().speedTable, table) << "every change was sent";
}

// ---- Motor ----------------------------------------------------------------

class MotorTestTest
    : public LocomotiveTuningTest,
      public testing::WithParamInterface<std::tuple<const char*, const char*, int>> {};

// A G series module keeps its result; the others are given it.
TEST_P(MotorTestTest, RunsToItsResult) {
  const char* shown = std::get<1>(GetParam());
  const int kept = std::get<2>(GetParam());
  Open(std::get<0>(GetParam()));
  TapOn(kSetup, kAdvanced);
  TapOn(kSpeed, kToMotor);
  ASSERT_EQ(Page(), kPageLocomotiveSetupAdvanced2);
  Run(500);
  TapOn(kMotor, kCurrent);
  Answer(kFirstAnswer);  // "Yes": measure it
  ASSERT_EQ(Page(), kPageLocoSetupAutoMotorCurrent);
  EXPECT_TRUE(LabelShows(Field(kAuto, 0), "Loco Auto Set Motor Current"));
  TapOn(kAuto, kAutoStart);
  EXPECT_TRUE(LabelShows(Field(kAuto, 1), "Testing..."));
  EXPECT_FALSE(Drawn(Record(kAuto, kAutoStart))) << "no start while a test runs";
  ASSERT_TRUE(RunUntil([&] { return LabelShows(Field(kAuto, 2), "1"); }, 8000));
  ASSERT_TRUE(RunUntil([&] { return LabelShows(Field(kAuto, 1), "Loco Speed 100%"); }, 8000));
  ASSERT_TRUE(RunUntil([&] { return LabelShows(Field(kAuto, 1), shown); }, 8000));
  Run(300);
  EXPECT_TRUE(Drawn(Record(kAuto, kAutoStart)));
  EXPECT_EQ(loco_->Tuning().motorCurrent, kept);
  EXPECT_EQ(loco_->Direction() & 1, 1) << "measured running forward";
  TapOn(kAuto, 5);
  EXPECT_EQ(Page(), kPageLocomotiveSetup);
}

INSTANTIATE_TEST_SUITE_P(Models, MotorTestTest,
                         testing::Values(std::tuple{"VD-1", "450mA", 450},
                                         std::tuple{"VD-3S-G", "350mA", 200}));

TEST_F(LocomotiveTuningTest, MotorOptionsSwitchAndDefaultsRestoreThem) {
  Open("VD-1");
  TapOn(kSetup, kAdvanced);
  TapOn(kSpeed, kToMotor);
  ASSERT_EQ(Page(), kPageLocomotiveSetupAdvanced2);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kMotor, 1), "200 mA"));
  ASSERT_EQ(loco_->Tuning().option3, 1);
  TapOn(kMotor, kOption3);
  TapOn(kMotor, kOptionBit08);
  Run(300);
  EXPECT_EQ(loco_->Tuning().option3, 0);
  // Bits 0x08 and 0x10 are this page's; the sound page owns the others.
  EXPECT_EQ(loco_->Tuning().options & 0x18, 0x08);

  TapOn(kMotor, kMotorDefaults);
  Answer(kFirstAnswer);
  ASSERT_EQ(Page(), kPageLocomotiveSetupAdvanced2);
  Run(300);
  EXPECT_EQ(loco_->Tuning().option3, 1);
  EXPECT_EQ(loco_->Tuning().options & 0x18, 0);
  EXPECT_EQ(Configuration().Options & 0x18, 0);
}

}  // namespace
}  // namespace zk
