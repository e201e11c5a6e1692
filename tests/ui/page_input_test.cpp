/*
 * Checks the entry pages. Number parsing and message line splitting are tested as plain functions,
 * then the alphanumeric keyboard, the numeric keyboard, a setup save refused by a full file
 * system, and the slider page are tested on a running controller. Each controller test opens its
 * page by setting Pages.RequestedPage or calling the page's own open method. It then drives the
 * page with taps on layout records and with the knob value, and checks the text, the result fields
 * and the page that follows.
 */
#include <gtest/gtest.h>

#include <string>

#include "controller/controller_fixture.h"
#include "core/bytes.h"

namespace zk {
namespace {

using test::ControllerFixture;

// Layout names passed to TapButton and Record.
constexpr const char* kSetup = "KE PageSetup";
constexpr const char* kKeyboard = "KE PageKeyboardAlphaNumeric";
constexpr const char* kNumeric = "KE PageKeyboardNumeric";

TEST(NumberParsingTest, ReadsTheTypedTextAsTheControllerDoes) {
  const struct {
    const char* text;
    std::int16_t value;
  } cases[] = {
      {"12", 12},       {"12.7", 12},       {"-5", -5},   {"5-", -5},        {"1-2", -12},
      {"99999", 32767}, {"--7", 7},         {"", 0},      {"1 2", 12},       {"3x9", 3},
      {".5", 0},        {"-32768", -32767}, {"1.2.3", 1}, {"0000000001", 1},
  };
  // The cases show the rules: a '.' ends the number, a minus anywhere negates it and two minuses
  // cancel, spaces are skipped, and any other character stops reading. Results are held to 32767
  // and -32767, so "99999" gives 32767 and "-32768" gives -32767.
  for (const auto& c : cases) {
    EXPECT_EQ(PageKeyboardNumeric::ParseNumber(c.text), c.value) << c.text;
  }
}

TEST(MessageLinesTest, SplitsAtTheLastSpaceBeforeTheLimit) {
  using Lines = std::array<PageInformation::Line, 3>;
  // Returns the three lines as strings; a line the split leaves empty comes back as "".
  const auto split = [](const std::string& text) {
    Lines lines{};
    PageInformation::SplitLines(text.c_str(), lines);
    return std::array<std::string, 3>{lines[0].data(), lines[1].data(), lines[2].data()};
  };
  // 80 characters without a space cannot be broken: no line at all.
  EXPECT_EQ(split(std::string(80, 'x')), (std::array<std::string, 3>{"", "", ""}));
  // Short messages are one line.
  EXPECT_EQ(split("Help File not found!")[0], "Help File not found!");
  // 60 characters: the second line starts with the space it was broken at.
  const std::string sixty = std::string(30, 'a') + " " + std::string(29, 'b');
  EXPECT_EQ(split(sixty),
            (std::array<std::string, 3>{std::string(30, 'a'), " " + std::string(29, 'b'), ""}));
  // A line exactly 35 characters long is kept whole.
  const std::string full = std::string(35, 'c');
  // 35 characters is the longest line kept whole; the check below holds all three lines to it.
  EXPECT_EQ(split(full)[0], full);
  // The longest message fills three lines and the rest is dropped.
  std::string words;
  while (words.size() < 99) words += "word ";
  words.resize(99);
  const auto lines = split(words);
  EXPECT_FALSE(lines[2].empty());
  for (const std::string& line : lines) EXPECT_LE(line.size(), 35u);
}

class KeyboardTest : public ControllerFixture {
 protected:
  // Starts on the setup page and names it as the return page, passing the prompt and the minimum
  // and maximum length.
  void OpenKeyboard(const char* prompt, std::uint8_t minimum, std::uint8_t maximum) {
    Start();
    c_->Pages.RequestedPage = kPageSetup;
    RunMs(120);
    c_->AllPages.KeyboardAlpha.Open(prompt, minimum, maximum, kPageSetup);
    RunMs(120);
    ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
  }
  std::string Text() const { return c_->AllPages.KeyboardAlpha.KeyboardText.data(); }
  // Record 1's label shows the typed text, or the error message in its place.
  Widget TextField() { return Record(kKeyboard, 1, true); }
};

TEST_F(KeyboardTest, CapitalFirstThenSmallAndCapitalAgainAfterASpace) {
  OpenKeyboard("Name", 2, 31);
  // Key 0 gives "A" as the first letter and "a" after it; the space makes key 1 a capital again.
  TapKey(0);
  TapKey(0);
  TapButton(kKeyboard, 4);  // space
  TapKey(1);
  TapKey(1);
  EXPECT_EQ(Text(), "Aa Bb");
  EXPECT_TRUE(LabelShows(TextField(), "Aa Bb"));
  TapButton(kKeyboard, 5);  // backspace
  EXPECT_EQ(Text(), "Aa B");
}

TEST_F(KeyboardTest, AtMost25CharactersEvenWhenTheCallerAllowsMore) {
  OpenKeyboard("Name", 2, 31);
  // Thirty taps against a maximum of 31 still leave only 25 characters.
  for (int i = 0; i < 30; ++i) TapKey(i % 26);
  EXPECT_EQ(Text().size(), 25u);
}

TEST_F(KeyboardTest, TooFewCharactersStayOnThePage) {
  OpenKeyboard("Name", 3, 31);
  TapKey(0);
  TapKey(1);
  // Record 0 is OK; with 2 characters against a minimum of 3, the page stays and shows the error
  // in the text field.
  TapButton(kKeyboard, 0);
  EXPECT_EQ(Page(), kPageKeyboardAlphaNumeric);
  EXPECT_TRUE(LabelShows(TextField(), "Error-To Few Characters"));
  TapButton(kKeyboard, 1);  // cancel
  EXPECT_EQ(Page(), kPageSetup);
  EXPECT_EQ(c_->AllPages.KeyboardAlpha.KeyboardResult, kKeyboardCancelled);
}

TEST_F(KeyboardTest, SymbolSets) {
  OpenKeyboard("Name", 2, 31);
  // Key 10 gives '!' in the first symbol set and '~' after shift. Pressing record 3 again returns
  // to capitals, where key 2 gives 'C'.
  TapButton(kKeyboard, 3);  // symbols 1
  TapKey(10);
  TapButton(kKeyboard, 2);  // shift: symbols 2
  TapKey(10);
  TapButton(kKeyboard, 3);  // back to capitals
  TapKey(2);
  EXPECT_EQ(Text(), "!~C");
}

TEST_F(KeyboardTest, PasswordIsMaskedWhileTypedAndKeptWhole) {
  Start();
  c_->Pages.RequestedPage = kPageSetup;
  RunMs(120);
  // Setup record 3 opens the keyboard for the password.
  TapButton(kSetup, 3);
  ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
  TapKey(0);
  TapKey(1);
  TapKey(2);
  EXPECT_EQ(Text(), "Abc");
  // The field shows one '*' per character, while the text itself keeps the letters.
  EXPECT_TRUE(LabelShows(TextField(), "***"));
  // Keys 3 to 11 bring the password to twelve characters, its limit.
  for (int i = 3; i < 12; ++i) TapKey(i);
  TapKey(12);  // a thirteenth character is refused
  TapButton(kKeyboard, 0);
  ASSERT_EQ(Page(), kPageSetup);
  EXPECT_STREQ(c_->Configuration.Password(), "Abcdefghijkl");
  // Setup record 2 shows the saved password masked as twelve stars.
  EXPECT_TRUE(LabelShows(Record(kSetup, 2, true), "************"));

  // Record 6 saves, so the password survives the restart below.
  TapButton(kSetup, 6);
  RunMs(1000);
  Restart();
  EXPECT_STREQ(c_->Configuration.Password(), "Abcdefghijkl");
}

class NumericKeyboardTest : public ControllerFixture {
 protected:
  // Fills the request before the page is requested, so minimum, maximum, return page and prompt
  // are in place when the page loads.
  void Open(std::int16_t minimum, std::int16_t maximum) {
    Start();
    NumericRequest& r = c_->AllPages.KeyboardNumeric.Request;
    r.minimum = minimum;
    r.maximum = maximum;
    r.returnPage = kPageMain;
    CopyText(r.texts[0], "DCC Address");
    c_->Pages.RequestedPage = kPageKeyboardNumeric;
    RunMs(120);
    ASSERT_EQ(Page(), kPageKeyboardNumeric);
  }
  void Key(int record) { TapButton(kNumeric, record); }
  Widget Value() { return Record(kNumeric, 0, true); }
};

TEST_F(NumericKeyboardTest, RefusesANinthCharacterAndValuesOutOfRange) {
  Open(0, 9999);
  // Before any key is pressed, record 0 shows "Value" and record 1 shows the request's first text.
  EXPECT_TRUE(LabelShows(Value(), "Value"));
  EXPECT_TRUE(LabelShows(Record(kNumeric, 1, true), "DCC Address"));
  // Keys by record: 10 is minus, 12 backspace, 13 OK, and 1 to 9 the matching digits.
  Key(10);  // minus
  Key(5);
  EXPECT_TRUE(LabelShows(Value(), "-5"));
  Key(13);  // OK
  // -5 is below the minimum of 0, so the page stays and shows the error in the value field.
  EXPECT_TRUE(LabelShows(Value(), "Error - Value too low"));
  EXPECT_EQ(Page(), kPageKeyboardNumeric);

  Key(12);  // backspace twice
  Key(12);
  // Nine digits are pressed but only eight are taken.
  for (int i = 1; i <= 9; ++i) Key(i);
  EXPECT_TRUE(LabelShows(Value(), "12345678"));
  Key(13);
  EXPECT_TRUE(LabelShows(Value(), "Error - Value too high"));

  // Eight backspaces clear the field before typing 42, which lies in 0..9999 and is accepted.
  for (int i = 0; i < 8; ++i) Key(12);
  Key(4);
  Key(2);
  Key(13);
  EXPECT_EQ(Page(), kPageMain);
  EXPECT_EQ(c_->AllPages.KeyboardNumeric.NumericValue, 42);
  EXPECT_EQ(c_->AllPages.KeyboardNumeric.NumericResult, kKeyboardAccepted);
}

class SetupSaveTest : public ControllerFixture {};

// With the calibration file present and the configuration missing, a full
// storage refuses the new file: the page says so and can be left.
TEST_F(SetupSaveTest, RefusedSaveLetsTheUserLeave) {
  Start();
  c_->Pages.RequestedPage = kPageSetup;
  RunMs(120);
  // A first save creates the configuration file, which is then deleted so that the next save needs
  // a new file.
  TapButton(kSetup, 6);
  RunMs(1000);
  ASSERT_GE(c_->Fs.FsFindFile("ZK-2 Configuration"), 0);
  c_->Fs.FsDeleteFile(c_->Fs.FsFindFile("ZK-2 Configuration"));
  c_->Fs.FsServiceUntilIdle();
  // Fill every free sector.
  FileSystem& fs = c_->Fs;
  // Each write sends this same chunk, with the header from FsBuildHeader at its start.
  std::array<std::uint8_t, FileSystem::kMaxChunk> chunk{};
  const int length = FileSystem::FsBuildHeader(chunk, "Filler", "Data", "1");
  ASSERT_GT(length, 0);
  // The filler takes 4096 bytes per free sector, leaving no sector free once it is written.
  const std::uint32_t size = static_cast<std::uint32_t>(fs.FsFreeSectors()) * 4096;
  ASSERT_EQ(fs.FsCreateFile(size), kFsOk);
  fs.FsServiceUntilIdle();
  // Writes in kMaxChunk pieces, cutting the last one to what remains and servicing the file system
  // after each.
  for (std::uint32_t done = 0; done < size; done += FileSystem::kMaxChunk) {
    ASSERT_EQ(fs.FsWriteFile(std::span(chunk).first(
                  std::min<std::uint32_t>(FileSystem::kMaxChunk, size - done))),
              kFsOk);
    fs.FsServiceUntilIdle();
  }
  ASSERT_EQ(c_->Fs.FsFreeSectors(), 0);

  // Leaves setup and reopens it so the page is shown afresh before the save.
  c_->Pages.RequestedPage = kPageMain;
  RunMs(120);
  c_->Pages.RequestedPage = kPageSetup;
  RunMs(120);
  TapButton(kSetup, 6);
  // The refused save leaves no operation busy and the save step back at 0, with the information
  // page showing.
  RunMs(500);
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(c_->AllPages.Setup.SaveStep(), 0);
  ASSERT_EQ(Page(), kPageInformation);
  TapButton("KE PageInformation", 1);  // Exit
  EXPECT_EQ(Page(), kPageSetup);
  // Record 1 of setup is done and leads back to main.
  TapButton(kSetup, 1);  // done
  EXPECT_EQ(Page(), kPageMain);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

class SliderTest : public test::ControllerFixture {
 protected:
  void Open(const SliderRequest& request) {
    Start();
    c_->AllPages.Slider.Request = request;
    c_->Pages.RequestedPage = kPageSliderAdjust;
    RunMs(250);
    ASSERT_EQ(Page(), kPageSliderAdjust);
  }
  // A value of 123 with format 1 reads 12.3 on screen.
  static SliderRequest Tenths() {
    SliderRequest r;
    r.value = 123;
    r.minimum = 0;
    r.maximum = 200;
    r.format = 1;
    CopyText(r.title, "Activation Time");
    CopyText(r.unit, "Sec");
    r.extraImages = {6, 10};
    r.returnPage = kPageMain;
    return r;
  }
};

TEST_F(SliderTest, TenthsShownAndCancelOnlyForTheCallersOwnValue) {
  Open(Tenths());
  EXPECT_TRUE(LabelShows(Record("KE PageSliderAdjust", 0, true), "12.3 Sec"));
  // Records 3 and 5 are drawn for this request; record 3 is the cancel button tapped below.
  EXPECT_TRUE(Drawn(Record("KE PageSliderAdjust", 3)));
  EXPECT_TRUE(Drawn(Record("KE PageSliderAdjust", 5)));
  // Setting the knob to 0 brings the request's value to the minimum, shown as 0.0.
  c_->KnobValue = 0;
  RunMs(150);
  EXPECT_TRUE(LabelShows(Record("KE PageSliderAdjust", 0, true), "0.0 Sec"));
  EXPECT_EQ(c_->AllPages.Slider.Request.value, 0);
  // Cancel returns to main and sets extraImages[0] to -1.
  TapButton("KE PageSliderAdjust", 3);
  EXPECT_EQ(Page(), kPageMain);
  EXPECT_EQ(c_->AllPages.Slider.SliderResult, kSliderCancelled);
  EXPECT_EQ(c_->AllPages.Slider.Request.extraImages[0], -1);
}

TEST_F(SliderTest, HomeButtonGivesTheKnobBackToItsOwner) {
  Start();
  std::int32_t speed = 250;
  // speed owns the knob before the slider opens.
  c_->KnobTarget = &speed;
  RunMs(60);
  c_->AllPages.Slider.Request = Tenths();
  c_->Pages.RequestedPage = kPageSliderAdjust;
  RunMs(250);
  // The slider page takes the knob away from speed, so the 900 written later never reaches it.
  EXPECT_EQ(c_->KnobTarget, nullptr);
  c_->KnobValue = 900;
  RunMs(150);
  EXPECT_EQ(speed, 250);
  // Home gives the knob back to speed and sets extraImages[1] to -1.
  c_->GoHome();
  EXPECT_EQ(c_->KnobTarget, &speed);
  EXPECT_EQ(c_->AllPages.Slider.Request.extraImages[1], -1);
}

}  // namespace
}  // namespace zk
