/*
 * Turns help sources into the controller's help file. ReadTopics walks statements and keeps one
 * Flow per topic, which stacks wrapped text lines and pictures downward from kTop and rejects
 * anything past the area's bottom. ReadHelp then checks every link and adds a centred caption
 * above each link button, taken from the help page's layout. HelpFile serializes the result as a
 * count, an index of 36-byte entries and one record a topic.
 */
#include "help.h"

#include <algorithm>

#include "text.h"

namespace zk::rsc {
namespace {

constexpr int kLeft = 10;
constexpr int kWidth = 300;
constexpr int kTop = 30;
constexpr int kAreaBottom = 204;  // the help page clears rows 24-203 between topics
// Besides fitting the pixel width, a line holds at most this many characters.
constexpr int kMaxText = 79;

// Greedy wrapping: words split at single spaces are added while both the pixel width and the
// character cap fit, and a word that does not fit even on an empty line throws.
std::vector<std::string> Wrap(const std::string& text, int font, int width,
                              const std::string& where) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    // find gives npos after the last word, which min clamps to the end; at then steps past the
    // space.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (TextWidth(font, candidate) <= width && candidate.size() <= kMaxText) {
      line = candidate;
      continue;
    }
    if (line.empty()) throw SourceError(where + ": the word '" + word + "' does not fit a line");
    lines.push_back(line);
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Fills the topic it refers to; y is where the next item goes, and bottom is lowered when the
// topic gets links.
struct Flow {
  HelpTopic& topic;
  const Style& style;
  int y = kTop;
  int bottom = kAreaBottom;

  void Text(const Statement& s, int font, const std::string& colour, int after) {
    if (font < 0) s.Fail("unknown font '" + s.Key("font") + "'");
    const int x = s.KeyInt("x", kLeft);
    // The width defaults to reaching column kLeft + kWidth = 310, so x = 50 gives 260.
    const int width = s.KeyInt("width", kWidth + kLeft - x);
    const int height = FontHeight(font);
    const Rgb ink = style.Colour(s.Key("colour", colour), s.where);
    for (const std::string& line : Wrap(s.Word(1), font, width, s.where)) {
      HelpText t;
      t.x = x;
      t.y = y;
      t.width = width;
      t.height = height;
      t.font = font;
      // 0x02 is added only for centred lines.
      t.flags = 0x40 | (s.Key("align") == "centre" ? 0x02 : 0);
      t.foreground = To565(ink);
      t.background = To565(style.Colour("page", s.where));
      t.text = line;
      topic.texts.push_back(t);
      // Lines stack one pixel apart, and the after gap follows the last line; the bottom check
      // comes after the whole block.
      y += height + 1;
    }
    y += after;
    if (y > bottom) s.Fail("topic '" + topic.name + "' runs past the bottom of the help area");
  }
};

// Adds the topics of one help source. A file starts with a topic of its own:
// nothing flows on from the file before it.
void ReadTopics(const std::filesystem::path& root, const std::filesystem::path& file,
                const Style& style, HelpFileSource& help, std::string& versionWhere) {
  HelpTopic* topic = nullptr;
  std::optional<Flow> flow;
  for (const Statement& s : ReadSource(root, file)) {
    const std::string& what = s.Word(0);
    if (what == "version") {
      if (!versionWhere.empty()) s.Fail("the help version is already set at " + versionWhere);
      help.version = s.Word(1);
      versionWhere = s.where;
      continue;
    }
    if (what == "topic") {
      const auto same = std::find_if(help.topics.begin(), help.topics.end(),
                                     [&](const HelpTopic& t) { return t.name == s.Word(1); });
      if (same != help.topics.end())
        s.Fail("topic '" + same->name + "' is already defined at " + same->where);
      help.topics.push_back({});
      topic = &help.topics.back();
      topic->name = s.Word(1);
      topic->title = s.Word(2);
      topic->where = s.where;
      if (topic->name.size() > 31) s.Fail("topic names have at most 31 characters");
      flow.emplace(Flow{*topic, style});
      continue;
    }
    if (topic == nullptr) s.Fail("'" + what + "' before the first topic");
    if (what == "link") {
      // The first link takes slot 0 and the second slot 1; a third is rejected on the next line.
      const int slot = topic->links[0].empty() ? 0 : 1;
      if (!topic->links[1].empty()) s.Fail("a topic has at most two links");
      topic->links[slot] = s.Word(1);
      // Link captions sit just above the link buttons: keep the flow above them.
      flow->bottom = std::min(flow->bottom, kAreaBottom - 17);
    } else if (what == "heading") {
      flow->Text(s, FontNumber(s.Key("font", "medium")), "heading", 4);
    } else if (what == "text") {
      flow->Text(s, FontNumber(s.Key("font", "small")), "ink", 5);
    } else if (what == "gap") {
      // gap moves the flow without a bottom check; the next item's check catches an overrun.
      flow->y += s.Int(1);
    } else if (what == "picture" || what == "symbol" || what == "button") {
      int w = 0, h = 0;
      ParseSize(s, s.Word(1), w, h);
      HelpPicture p;
      p.picture = MakeImage(s, what, w, h, style);
      p.x = s.KeyInt("x", kLeft);
      // With an explicit y the picture sits there and the flow does not move; otherwise the flow
      // moves down by the height plus 3.
      p.y = s.KeyInt("y", flow->y);
      if (!s.Has("y")) flow->y += h + 3;
      if (p.y + h > flow->bottom) s.Fail("picture runs past the bottom of the help area");
      topic->pictures.push_back(std::move(p));
    } else if (what == "beside") {
      // Text to the right of the last picture, starting at its top.
      if (topic->pictures.empty()) s.Fail("'beside' needs a picture before it");
      const HelpPicture& p = topic->pictures.back();
      const int saved = flow->y;
      flow->y = p.y + s.KeyInt("dy", 0);
      // The statement is copied so the x key can be overridden without touching the original.
      Statement t = s;
      t.keys["x"] = std::to_string(p.x + p.picture.Width() + 8);
      flow->Text(t, FontNumber(s.Key("font", "small")), "ink", 0);
      // The flow resumes below whichever is lower, the earlier flow position or the text's end
      // plus 5.
      flow->y = std::max(saved, flow->y + 5);
    } else {
      s.Fail("unknown statement '" + what + "'");
    }
  }
}

}  // namespace

HelpFileSource ReadHelp(const std::filesystem::path& root,
                        const std::vector<std::filesystem::path>& files, const Style& style,
                        const Layout& helpPage) {
  HelpFileSource help;
  std::string versionWhere;
  // versionWhere is shared across files, so only one version statement in any file is allowed.
  for (const std::filesystem::path& file : files) ReadTopics(root, file, style, help, versionWhere);
  // Captions of the link buttons name the topic each one opens.
  for (HelpTopic& t : help.topics) {
    for (int slot = 0; slot < 2; ++slot) {
      if (t.links[slot].empty()) continue;
      const auto target = std::find_if(help.topics.begin(), help.topics.end(),
                                       [&](const HelpTopic& o) { return o.name == t.links[slot]; });
      if (target == help.topics.end())
        throw SourceError(t.where + ": link to unknown topic '" + t.links[slot] + "'");
      const std::size_t record = slot == 0 ? 4 : 3;  // first link B4, second link B3
      if (helpPage.buttons.size() <= record)
        throw SourceError("the help page layout lacks its link buttons");
      const ButtonRecord& b = helpPage.buttons[record];
      HelpText caption;
      // Centred over the button, as wide as the screen allows on both sides.
      const int centre = b.x + b.width / 2;
      // The half width is limited by the button plus 20 on each side and by both screen edges; a
      // button at x 250 and 60 wide gives centre 280, half 40 and a caption spanning 240..320.
      const int half = std::min({b.width / 2 + 20, centre, 320 - centre});
      caption.x = centre - half;
      caption.width = 2 * half;
      caption.font = 1;
      caption.height = FontHeight(1);
      // The caption ends two pixels above the button's top.
      caption.y = b.y - caption.height - 2;
      caption.flags = 0x40 | 0x02;
      caption.foreground = To565(style.Colour("nav", t.where));
      caption.text = target->title;
      if (TextWidth(1, caption.text) > caption.width) {
        throw SourceError(t.where + ": title of '" + target->name +
                          "' is too wide for a link caption");
      }
      t.texts.push_back(caption);
    }
  }
  return help;
}

// The index reserves 36 bytes a topic: a 32-byte zero-padded name and a 4-byte little-endian
// offset of the topic's record. Each record holds two 32-byte link names, then pictures tagged 1,
// texts tagged 2, and a closing 0.
Bytes HelpFile(const HelpFileSource& help) {
  Bytes data;
  PutU16(data, static_cast<std::uint32_t>(help.topics.size()));
  const std::size_t index = data.size();
  data.resize(index + 36 * help.topics.size(), 0);
  auto putName = [&](const std::string& name) {
    // Each name gets 32 bytes with at most 31 characters kept, and an empty link is written as
    // "Not Selected".
    const std::string text = name.empty() ? "Not Selected" : name;
    for (std::size_t i = 0; i < 32; ++i) {
      data.push_back(i < text.size() && i < 31 ? static_cast<std::uint8_t>(text[i]) : 0);
    }
  };
  for (std::size_t i = 0; i < help.topics.size(); ++i) {
    const HelpTopic& t = help.topics[i];
    for (std::size_t c = 0; c < t.name.size(); ++c)
      data[index + 36 * i + c] = static_cast<std::uint8_t>(t.name[c]);
    // The offset counts from the start of the data, which begins right after the file header.
    const auto at = static_cast<std::uint32_t>(data.size());
    for (int b = 0; b < 4; ++b)
      data[index + 36 * i + 32 + static_cast<std::size_t>(b)] =
          static_cast<std::uint8_t>(at >> (8 * b));
    putName(t.links[0]);
    putName(t.links[1]);
    for (const HelpPicture& p : t.pictures) {
      data.push_back(1);
      PutU16(data, static_cast<std::uint16_t>(p.x));
      PutU16(data, static_cast<std::uint16_t>(p.y));
      PutImage(data, p.picture);
    }
    for (const HelpText& x : t.texts) {
      data.push_back(2);
      // Position and size are each cut to 16 bits.
      for (int v : {x.x, x.y, x.width, x.height}) PutU16(data, static_cast<std::uint16_t>(v));
      data.push_back(static_cast<std::uint8_t>(x.font));
      data.push_back(0);
      data.push_back(static_cast<std::uint8_t>(x.flags));
      data.push_back(0);
      PutU16(data, x.foreground);
      PutU16(data, x.background);
      for (char c : x.text) data.push_back(static_cast<std::uint8_t>(c));
      // Every text is zero-terminated.
      data.push_back(0);
    }
    data.push_back(0);  // end of the topic
  }
  Bytes out = FileHeader("KE Help", "Help", help.version);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace zk::rsc
