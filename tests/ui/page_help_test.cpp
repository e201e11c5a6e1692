/*
 * Builds help files byte by byte with HelpBuilder, stores them as "KE Help" through the fixture,
 * and checks what the help page does with them. The tests cover which topic a name selects, which
 * link buttons appear and act, how far a topic's elements are drawn, and which message each bad
 * file gives. ShowTopic goes back to the main page before every request, so each check starts from
 * the same page and the information page's return target is main.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"

namespace zk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of v little-endian, low byte first, so 0x1234 becomes 34 then 12.
void Put16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes exactly 32 bytes: the name cut to 32 characters and padded with zeros, so a name of 32 or
// more characters has no terminating zero.
void PutName(Bytes& b, const std::string& name) {
  for (std::size_t i = 0; i < 32; ++i) b.push_back(i < name.size() ? name[i] : 0);
}

// Help file data: an index, then each topic's links and elements.
struct HelpBuilder {
  struct Topic {
    Topic(std::string n, std::string f = "Not Selected", std::string s = "Not Selected")
        : name(std::move(n)), first(std::move(f)), second(std::move(s)) {}
    std::string name, first, second;
    Bytes elements;
  };
  std::vector<Topic> topics;
  // Only non-zero entries replace the computed offset, so a list shorter than topics leaves the
  // remaining topics computed.
  std::vector<std::uint32_t> offsetOverride;  // per topic, 0 = computed

  // Builds a record of kind 2: position and size as four 16-bit values, four single bytes, a
  // 16-bit zero, the 16-bit background, then the text, with a closing zero unless terminated is
  // false.
  static Bytes Text(int x, int y, int w, int h, std::uint16_t bg, const std::string& text,
                    bool terminated = true) {
    Bytes e{2};
    for (int v : {x, y, w, h}) Put16(e, v);
    e.insert(e.end(), {0, 0, 0, 0});  // font 0, reserved, flags, reserved
    Put16(e, 0x0000);
    Put16(e, bg);
    e.insert(e.end(), text.begin(), text.end());
    if (terminated) e.push_back(0);
    return e;
  }
  // Builds a record of kind 1 carrying w*h 16-bit pixels of one colour, so a width of 0 gives a
  // record with no pixels at all.
  static Bytes Picture(int x, int y, int w, int h, std::uint16_t colour) {
    Bytes e{1};
    for (int v : {x, y, w, h}) Put16(e, v);
    for (int i = 0; i < w * h; ++i) Put16(e, colour);
    return e;
  }

  // Lays out a 16-bit topic count, then one 36-byte index entry per topic (a 32-byte name and a
  // 4-byte offset), then the topic bodies in order, each made of two 32-byte link names followed
  // by its elements.
  Bytes Data() const {
    Bytes b;
    Put16(b, static_cast<int>(topics.size()));
    // The first body starts just past the index. Two topics give 2 + 72 = 74, and if the first has
    // no elements the second starts at 74 + 64 = 138.
    std::uint32_t at = 2 + 36 * static_cast<std::uint32_t>(topics.size());
    Bytes body;
    for (std::size_t i = 0; i < topics.size(); ++i) {
      PutName(b, topics[i].name);
      const std::uint32_t t =
          i < offsetOverride.size() && offsetOverride[i] != 0 ? offsetOverride[i] : at;
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(t >> (8 * k)));
      Bytes topic;
      PutName(topic, topics[i].first);
      PutName(topic, topics[i].second);
      topic.insert(topic.end(), topics[i].elements.begin(), topics[i].elements.end());
      at += static_cast<std::uint32_t>(topic.size());
      body.insert(body.end(), topic.begin(), topic.end());
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }
};

class HelpPageTest : public test::ControllerFixture {
 protected:
  // Layout records of the help page: 2 is the return button, 4 the first link and 3 the second.
  void SetUp() override {
    Start();
    back_ = Record("KE PageHelp", 2);
    firstLink_ = Record("KE PageHelp", 4);
    secondLink_ = Record("KE PageHelp", 3);
  }

  void InstallHelp(const Bytes& data, const char* version = "1.0") {
    WriteStorageFile("KE Help", "Help", version, data);
  }

  // Leaves for main before each request because requesting the page already on screen does not
  // draw it again, then asks for the topic with main as the return page.
  void ShowTopic(const char* topic) {
    c_->Pages.RequestedPage = kPageMain;
    RunMs(120);
    c_->Context.RequestHelp(topic, kPageMain);
    RunMs(250);
  }
  // Gives an empty string unless the information page is on screen, so a help page shown never
  // matches any message text.
  std::string MessageShown() const {
    return Page() == kPageInformation ? c_->AllPages.Information.Message() : "";
  }
  // Checks every pixel of rows 30 to 179 across all 320 columns for colour 0xFFFF; a single drawn
  // pixel fails it.
  bool TopicAreaBlank() const {
    for (int y = 30; y < 180; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (Pixel(x, y) != Colour(0xFFFF)) return false;
      }
    }
    return true;
  }

  Widget back_, firstLink_, secondLink_;
};

TEST_F(HelpPageTest, TopicNamesMatchWholeAndTheFirstOfTwinsWins) {
  HelpBuilder h;
  // Index 2 is the first whole match for "Topic" and has links, while its twin at index 3 has
  // none. Drawn links therefore show that the first twin was chosen, and that "Topic1" and "Topi"
  // did not match.
  h.topics = {{"Topic1", "Other"}, {"Topi"}, {"Topic", "Other", "Other"}, {"Topic"}, {"Other"}};
  InstallHelp(h.Data());
  ShowTopic("Topic");
  ASSERT_EQ(Page(), kPageHelp);
  EXPECT_TRUE(Drawn(firstLink_));
  EXPECT_TRUE(Drawn(secondLink_));
  EXPECT_TRUE(TopicAreaBlank());

  // "Other" is the last topic and keeps both default links, so neither link button is drawn.
  ShowTopic("Other");
  ASSERT_EQ(Page(), kPageHelp);
  EXPECT_FALSE(Drawn(firstLink_));
  EXPECT_FALSE(Drawn(secondLink_));
  // A press where a "Not Selected" link would be does nothing.
  Tap(firstLink_.x + firstLink_.width / 2, firstLink_.y + firstLink_.height / 2);
  EXPECT_STREQ(c_->Help.topic.data(), "Other");

  // "Top" is only the start of topic names, so no topic is found.
  ShowTopic("Top");
  EXPECT_EQ(MessageShown(), "Help topic not found!");
  TapButton("KE PageInformation", 1);
  EXPECT_EQ(Page(), kPageMain);
}

TEST_F(HelpPageTest, LinksReplaceTheTopicAndReturnGoesToTheAskingPage) {
  HelpBuilder h;
  h.topics = {{"A", "B"}, {"B"}};
  // Topic B gets one text element at (10, 40), so the pixel at (11, 41) takes its background once
  // B is shown.
  h.topics[1].elements = HelpBuilder::Text(10, 40, 100, 19, 0x001F, "Topic B");
  InstallHelp(h.Data());
  ShowTopic("A");
  EXPECT_TRUE(TopicAreaBlank());
  Tap(firstLink_.x + firstLink_.width / 2, firstLink_.y + firstLink_.height / 2);
  EXPECT_STREQ(c_->Help.topic.data(), "B");
  EXPECT_EQ(Pixel(11, 41), Colour(0x001F));
  // B keeps the default links, so the first link button disappears after following it.
  EXPECT_FALSE(Drawn(firstLink_));
  Tap(back_.x + back_.width / 2, back_.y + back_.height / 2);
  // Return goes to the page that asked for help, not back to topic A.
  EXPECT_EQ(Page(), kPageMain);
}

TEST_F(HelpPageTest, ElementsAreDrawnUntilAnUnknownKindOrTheEndOfTheFile) {
  HelpBuilder h;
  h.topics = {{"Zero"}, {"Kinds"}, {"NoNul"}, {"Short"}};
  // Kind 0 ends the topic at once.
  h.topics[0].elements = {0};
  h.topics[0].elements.push_back(2);  // never reached
  Bytes& kinds = h.topics[1].elements;
  // A zero-width picture draws nothing but does not end the topic, unlike kind 7 further on.
  const Bytes empty = HelpBuilder::Picture(0, 0, 0, 5, 0);
  const Bytes pic = HelpBuilder::Picture(20, 100, 4, 3, 0x07E0);
  const Bytes text = HelpBuilder::Text(10, 40, 100, 19, 0x001F, "Text");
  const Bytes after = HelpBuilder::Text(10, 140, 100, 19, 0x001F, "After");
  for (const Bytes* e : {&empty, &pic, &text}) kinds.insert(kinds.end(), e->begin(), e->end());
  // The unknown kind 7 ends drawing, so the "After" text behind it at y 140 must stay undrawn.
  kinds.push_back(7);
  kinds.insert(kinds.end(), after.begin(), after.end());
  // A 90-character text without its own closing zero, followed by a lone zero and then "After";
  // only the first text may appear.
  h.topics[2].elements = HelpBuilder::Text(10, 40, 100, 19, 0x001F, std::string(90, 'x'), false);
  h.topics[2].elements.push_back(0);
  h.topics[2].elements.insert(h.topics[2].elements.end(), after.begin(), after.end());
  // The last topic's text record runs off the end of the file.
  h.topics[3].elements = {2, 10, 0, 40};
  InstallHelp(h.Data());

  ShowTopic("Zero");
  ASSERT_EQ(Page(), kPageHelp);
  EXPECT_TRUE(TopicAreaBlank());

  ShowTopic("Kinds");
  // The 4 by 3 picture at (20, 100) covers x 20 to 23 and y 100 to 102, so (21, 101) is inside it
  // and (24, 101) is just past its right edge.
  EXPECT_EQ(Pixel(21, 101), Colour(0x07E0));
  EXPECT_EQ(Pixel(24, 101), Colour(0xFFFF));
  EXPECT_EQ(Pixel(11, 41), Colour(0x001F));
  EXPECT_EQ(Pixel(11, 141), Colour(0xFFFF));

  ShowTopic("NoNul");
  EXPECT_EQ(Pixel(11, 41), Colour(0x001F));
  EXPECT_EQ(Pixel(11, 141), Colour(0xFFFF));

  // The cut-off record leaves the help page showing with nothing drawn, rather than giving a
  // message.
  ShowTopic("Short");
  EXPECT_EQ(Page(), kPageHelp);
  EXPECT_TRUE(TopicAreaBlank());
}

TEST_F(HelpPageTest, BadFilesGiveTheirMessages) {
  HelpBuilder h;
  h.topics = {{"Far"}, {"Huge"}};
  // Only "Far" gets the offset 0x7FFFFFF0, far past the end of the file; "Huge" keeps its computed
  // offset.
  h.offsetOverride = {0x7FFFFFF0};
  h.topics[1].elements = HelpBuilder::Picture(0, 0, 400, 1, 0);
  InstallHelp(h.Data());
  ShowTopic("Far");
  EXPECT_EQ(MessageShown(), "Help topic not found!");
  // A picture wider than the screen ends the topic.
  ShowTopic("Huge");
  EXPECT_EQ(Page(), kPageHelp);
  EXPECT_TRUE(TopicAreaBlank());

  // An index claiming more topics than the file holds.
  Bytes many{0xFF, 0xFF};
  // The count 0xFFFF has no index entries behind it.
  InstallHelp(many);
  ShowTopic("Far");
  EXPECT_EQ(MessageShown(), "Help topic not found!");

  // The same data under version "2.0" gives the revision message, even for a topic the file holds.
  InstallHelp(h.Data(), "2.0");
  ShowTopic("Huge");
  EXPECT_EQ(MessageShown(), "Help File incompatible Revision!");

  // With the file deleted, the message still returns to main, the page that ShowTopic named.
  c_->Fs.FsDeleteFile(c_->Fs.FsFindFile("KE Help"));
  c_->Fs.FsServiceUntilIdle();
  ShowTopic("Huge");
  EXPECT_EQ(MessageShown(), "Help File not found!");
  EXPECT_EQ(c_->AllPages.Information.MessageReturnPage, kPageMain);
}

}  // namespace
}  // namespace zk
