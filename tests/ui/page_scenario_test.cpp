/*
 * Walks whole user paths on a started controller through the start, main, tools, setup, keyboard,
 * slider, help and information pages. It presses layout records and checks pixels, labels,
 * configuration values and files. ToMainPage passes the start page with a tap, and Restart shows
 * what survives a restart. Several tests rely on the help file and layouts that the first start
 * puts in storage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "controller/controller_fixture.h"

namespace zk {
namespace {

using test::ControllerFixture;

// Records the scenarios press, by layout.
constexpr const char* kMain = "KE PageMain";
constexpr const char* kTools = "KE PageTools";
constexpr const char* kSetup = "KE PageSetup";
constexpr const char* kKeyboard = "KE PageKeyboardAlphaNumeric";
constexpr const char* kSlider = "KE PageSliderAdjust";
constexpr const char* kHelp = "KE PageHelp";
constexpr const char* kInformation = "KE PageInformation";

class ScenarioTest : public ControllerFixture {
 protected:
  void ToMainPage() {
    Start();
    Tap(160, 120);
    ASSERT_EQ(Page(), kPageMain);
  }
};

TEST_F(ScenarioTest, StartMainToolsAndBack) {
  Start();
  EXPECT_EQ(Page(), kPageStart);
  Widget prompt = Record("KE PageStart", 1, true);
  // The prompt label is checked 160 pixels down rather than at the record's own y.
  prompt.y = 160;
  EXPECT_TRUE(LabelShows(prompt, "Touch Screen to Continue"));

  // The press switches pages; its release reaches the main page and does nothing.
  Press(160, 120);
  Release();
  RunMs(120);
  EXPECT_EQ(Page(), kPageMain);
  EXPECT_TRUE(LabelShows(Record(kMain, 0, true), "Main Page"));
  // Record 10 of main is the tools button.
  EXPECT_TRUE(Drawn(Record(kMain, 10)));

  TapButton(kMain, 10);
  EXPECT_EQ(Page(), kPageTools);
  EXPECT_TRUE(LabelShows(Record(kTools, 0, true), "Tools"));
  // No DCC command station is known: its button is neither drawn nor active.
  const Widget dcc = Record(kTools, 7);
  EXPECT_FALSE(Drawn(dcc));
  TapButton(kTools, 7);
  EXPECT_EQ(Page(), kPageTools);

  // Tools record 3 returns to main.
  TapButton(kTools, 3);
  EXPECT_EQ(Page(), kPageMain);
}

TEST_F(ScenarioTest, StartPictureStepsAfterThreeSecondsThenEveryTwo) {
  Start();
  const Widget picture = Record("KE PageStart", 0);
  // Collects all pixels of the picture record, row by row, so frames can be compared.
  const auto snapshot = [&] {
    std::vector<std::uint32_t> cells;
    for (int y = picture.y; y < picture.y + picture.height; ++y) {
      for (int x = picture.x; x < picture.x + picture.width; ++x) cells.push_back(Pixel(x, y));
    }
    return cells;
  };
  const auto first = snapshot();
  // The picture is unchanged at 2750 ms and has changed by 3050 ms.
  RunMs(2750);
  EXPECT_EQ(snapshot(), first);
  RunMs(300);
  const auto second = snapshot();
  EXPECT_NE(second, first);
  RunMs(2000);
  const auto third = snapshot();
  EXPECT_NE(third, second);
  EXPECT_NE(third, first);
  // After two more steps, at 7050 ms, the picture is back to the first frame, so three frames
  // cycle.
  RunMs(2000);
  EXPECT_EQ(snapshot(), first);
}

TEST_F(ScenarioTest, PressOnAButtonBorderDoesNothing) {
  ToMainPage();
  const Widget tools = Record(kMain, 10);
  // A tap on the button's left edge does nothing, while one pixel further in switches pages.
  Tap(tools.x, tools.y + tools.height / 2);
  EXPECT_EQ(Page(), kPageMain);
  Tap(tools.x + 1, tools.y + tools.height / 2);
  EXPECT_EQ(Page(), kPageTools);
}

TEST_F(ScenarioTest, NameTypedAndSavedIsFoundAfterRestart) {
  ToMainPage();
  TapButton(kMain, 6);
  ASSERT_EQ(Page(), kPageSetup);
  TapButton(kSetup, 2);
  ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
  EXPECT_TRUE(LabelShows(Record(kKeyboard, 0, true), "Name"));
  // Keys 25, 0 and 15 type "Zap".
  TapKey(25);  // Z, then small letters
  TapKey(0);
  TapKey(15);
  TapButton(kKeyboard, 0);  // OK
  ASSERT_EQ(Page(), kPageSetup);
  EXPECT_STREQ(c_->Configuration.Name(), "Zap");
  EXPECT_TRUE(LabelShows(Record(kSetup, 1, true), "Zap"));

  // The layout cannot be read while the save keeps the file system busy.
  const Widget status = Record(kSetup, 3, true);
  const Widget done = Record(kSetup, 1);
  const Widget save = Record(kSetup, 6);
  // Press and release run no extra time, so the status still reads "Progress" while the save goes
  // on.
  Press(save.x + save.width / 2, save.y + save.height / 2);
  Release();
  EXPECT_TRUE(LabelShows(status, "Progress"));
  EXPECT_FALSE(Drawn(done));
  // Touches and the home button do nothing while the save runs.
  Press(done.x + done.width / 2, done.y + done.height / 2);
  Release();
  c_->GoHome();
  // After 1000 ms the save has ended: the page is unchanged, busy is cleared, the status reads
  // "Done" and the done button is back.
  RunMs(1000);
  EXPECT_EQ(Page(), kPageSetup);
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(c_->AllPages.Setup.SaveStep(), 0);
  EXPECT_TRUE(LabelShows(status, "Done"));
  EXPECT_TRUE(Drawn(done));
  EXPECT_GE(c_->Fs.FsFindFile("ZK-2 KE Configuration"), 0);

  // Start sector of the main layout, compared again after the restart.
  const std::uint32_t layoutSector = c_->Fs.FsFileStartSector(c_->Fs.FsFindFile(kMain));
  Restart();
  EXPECT_STREQ(c_->Configuration.Name(), "Zap");
  // Nothing was imported again: the layouts stay where the first start put them.
  EXPECT_EQ(c_->Fs.FsFileStartSector(c_->Fs.FsFindFile(kMain)), layoutSector);
  EXPECT_TRUE(host_.boxes.empty());
}

// An accepted entry is applied once: a keyboard opened again and left by the
// home button, or by its help and then home, changes nothing.
TEST_F(ScenarioTest, KeyboardLeftByHomeKeepsTheNameAndThePassword) {
  ToMainPage();
  TapButton(kMain, 6);
  TapButton(kSetup, 2);
  TapKey(25);
  TapKey(0);
  TapKey(15);
  TapButton(kKeyboard, 0);
  ASSERT_STREQ(c_->Configuration.Name(), "Zap");

  // Two ways of leaving: home from the keyboard, or the keyboard's help button (record 6) followed
  // by home.
  const std::function<void()> leaves[] = {[&] { c_->GoHome(); },
                                          [&] {
                                            TapButton(kKeyboard, 6);
                                            ASSERT_EQ(Page(), kPageHelp);
                                            c_->GoHome();
                                          }};
  // Setup record 2 opens the name and record 3 the password. The four keys typed each time must
  // leave both values untouched.
  for (const int field : {2, 3}) {  // name, password
    for (const auto& leave : leaves) {
      TapButton(kSetup, field);
      ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
      for (int key = 0; key < 4; ++key) TapKey(key);
      leave();
      RunMs(250);
      ASSERT_EQ(Page(), kPageMain);
      TapButton(kMain, 6);
      ASSERT_EQ(Page(), kPageSetup);
      EXPECT_STREQ(c_->Configuration.Name(), "Zap");
      // The password is never set in this test, so it stays empty.
      EXPECT_STREQ(c_->Configuration.Password(), "");
    }
  }
}

// A request for a page the controller does not have leaves the page on the
// screen and working.
TEST_F(ScenarioTest, RequestsForMissingPagesLeaveThePageWorking) {
  // No page of the controller has the number 39.
  constexpr auto kMissing = static_cast<PageId>(39);
  ToMainPage();
  // Find gives nullptr for 39, so the request has no page to go to.
  ASSERT_EQ(c_->Pages.Find(kMissing), nullptr);
  for (const auto& [page, layout, help] :
       {std::tuple{kPageMain, kMain, 9}, std::tuple{kPageTools, kTools, 2}}) {
    SCOPED_TRACE(layout);
    c_->Pages.RequestedPage = page;
    RunMs(250);
    ASSERT_EQ(Page(), page);
    c_->Pages.RequestedPage = kMissing;
    RunMs(250);
    EXPECT_EQ(Page(), page);
    // The page still answers: its help button opens its topic.
    TapButton(layout, help);
    EXPECT_EQ(Page(), kPageHelp);
    // Home and 250 ms bring main back before the next pass.
    c_->GoHome();
    RunMs(250);
  }
}

TEST_F(ScenarioTest, NameChangedButNotSavedIsLostAtRestart) {
  ToMainPage();
  TapButton(kMain, 6);
  TapButton(kSetup, 2);
  TapKey(0);
  TapKey(1);
  TapButton(kKeyboard, 0);
  EXPECT_STREQ(c_->Configuration.Name(), "Ab");
  Restart();
  // Without a save, the name is empty again after the restart.
  EXPECT_STREQ(c_->Configuration.Name(), "");
}

TEST_F(ScenarioTest, BrightnessSliderFollowsTheKnob) {
  ToMainPage();
  TapButton(kMain, 6);
  TapButton(kSetup, 9);
  ASSERT_EQ(Page(), kPageSliderAdjust);
  // 602 is (65 - 12) * 1000 / (100 - 12) = 602.27 cut to an integer, the brightness of 65 mapped
  // onto the knob's 0..1000.
  EXPECT_EQ(c_->KnobValue, 602);  // 65 in 12..100
  EXPECT_TRUE(LabelShows(Record(kSlider, 0, true), "65 %"));
  EXPECT_TRUE(LabelShows(Record(kSlider, 1, true), "Backlight Brightness"));
  // Applied live, so there is no cancel button.
  EXPECT_FALSE(Drawn(Record(kSlider, 3)));

  // Fifty steps of 10, each capped at 1000; starting from 602, the knob reaches 1000 after 40
  // steps.
  for (int step = 0; step < 50; ++step) {
    c_->KnobValue = static_cast<std::uint16_t>(std::min(1000, c_->KnobValue + 10));
    RunMs(10);
  }
  RunMs(120);
  EXPECT_EQ(c_->KnobValue, 1000);
  EXPECT_EQ(c_->Configuration.Brightness(), 100);
  EXPECT_TRUE(LabelShows(Record(kSlider, 0, true), "100 %"));

  TapButton(kSlider, 1);  // done
  EXPECT_EQ(Page(), kPageSetup);
  EXPECT_EQ(c_->AllPages.Slider.SliderResult, kSliderDone);
  // Setup record 5 shows the brightness the slider left.
  EXPECT_TRUE(LabelShows(Record(kSetup, 5, true), "100 %"));
}

TEST_F(ScenarioTest, HelpOfTheMainPageAndBack) {
  ToMainPage();
  TapButton(kMain, 9);
  ASSERT_EQ(Page(), kPageHelp);
  // Main's help button asks for the topic "PageMain".
  EXPECT_STREQ(c_->Help.topic.data(), "PageMain");
  EXPECT_TRUE(LabelShows(Record(kHelp, 0, true), "Help"));
  RunMs(200);
  EXPECT_EQ(Page(), kPageHelp) << "the help file lacks the topic PageMain";
  // Help record 2 returns to main.
  TapButton(kHelp, 2);
  EXPECT_EQ(Page(), kPageMain);
}

TEST_F(ScenarioTest, EveryPageHasItsHelpTopic) {
  ToMainPage();
  // Each topic is asked for from main with main as the return page, and main is requested again
  // before the next topic.
  for (const char* topic : {"PageMain", "PageTools", "PageSetup", "PageKeyboardAlphaNumeric"}) {
    c_->Context.RequestHelp(topic, kPageMain);
    RunMs(300);
    EXPECT_EQ(Page(), kPageHelp) << topic;
    c_->Pages.RequestedPage = kPageMain;
    RunMs(120);
  }
}

TEST_F(ScenarioTest, YesNoQuestionOfTheToolsPage) {
  ToMainPage();
  TapButton(kMain, 10);
  // Tools record 8 asks a yes/no question on the information page.
  TapButton(kTools, 8);
  ASSERT_EQ(Page(), kPageInformation);
  // Labels 0 and 2 carry the answers and record 1 is not drawn; the buttons are numbered
  // separately, with 2 for Yes and 3 for No.
  EXPECT_TRUE(LabelShows(Record(kInformation, 0, true), "Yes"));
  EXPECT_TRUE(LabelShows(Record(kInformation, 2, true), "No"));
  EXPECT_FALSE(Drawn(Record(kInformation, 1)));
  // The question is split at spaces into centred lines.
  const Widget line1{.x = 0,
                     .y = 115,
                     .width = 320,
                     .height = 18,
                     .flags = 0x02,
                     .foreground = 0xF800,
                     .background = 0xFFFF};
  EXPECT_TRUE(LabelShows(line1, "Are you sure you want to Clear the"));

  TapButton(kInformation, 3);  // No
  EXPECT_EQ(Page(), kPageTools);
  // No leaves 0x40 in bits 0x70 of MessageAnswer; Yes, below, leaves 0x10.
  EXPECT_EQ(c_->AllPages.Information.MessageAnswer & 0x70, 0x40);

  TapButton(kTools, 8);
  TapButton(kInformation, 2);  // Yes
  EXPECT_EQ(Page(), kPageTools);
  EXPECT_EQ(c_->AllPages.Information.MessageAnswer & 0x70, 0x10);
}

TEST_F(ScenarioTest, MessageWithoutAnswersOffersExit) {
  ToMainPage();
  c_->AllPages.Information.ShowMessage("Something happened.");
  c_->AllPages.Information.MessageReturnPage = kPageMain;
  c_->Pages.RequestedPage = kPageInformation;
  RunMs(250);
  // With no answers, label 1 shows "Exit" and record 2 is not drawn.
  EXPECT_TRUE(LabelShows(Record(kInformation, 1, true), "Exit"));
  EXPECT_FALSE(Drawn(Record(kInformation, 2)));
  // A second message while the page is requested keeps the answers.
  c_->AllPages.Information.ShowMessage("Another.");
  EXPECT_EQ(c_->AllPages.Information.MessageAnswer & kAnswerMiddleShown, kAnswerMiddleShown);
  // Exit records kAnswerMiddleChosen and returns to main.
  TapButton(kInformation, 1);
  EXPECT_EQ(Page(), kPageMain);
  EXPECT_EQ(c_->AllPages.Information.MessageAnswer & kAnswerMiddleChosen, kAnswerMiddleChosen);
}

}  // namespace
}  // namespace zk
