/*
 * Shows one help topic from the "KE Help" file and lets the user follow up to two links to other
 * topics. DrawHelpTopic checks the file's revision and looks up the name in c_.Help.topic in the
 * index. It reads the topic's two link names, then draws its picture and text elements in order
 * until an unknown element or the end of the data. HelpFile bounds its reads by the file's data
 * length, so a short file ends the drawing early. Failures show a message that returns to the page
 * help was asked from.
 */
#include "ui/pages/general/page_help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "ui/dialogs.h"
#include "ui/draw.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kBattery = 1, kReturn = 2, kSecondLink = 3, kFirstLink = 4 };
enum : std::size_t { kTitle = 0, kRevision = 1 };

constexpr const char* kNotSelected = "Not Selected";
// An index entry holds 32 name bytes and a 4-byte topic offset.
constexpr std::uint32_t kIndexEntry = 36;
constexpr std::uint32_t kNameBytes = 32;
// A topic starts with two 32-byte link names.
constexpr std::uint32_t kLinksBytes = 64;
// A text element's record comes before its characters.
constexpr std::uint32_t kTextRecord = 16;
// The longest text drawn. Up to one more byte is read to find its NUL.
constexpr std::size_t kTextChars = 79;

enum : std::uint8_t { kElementPicture = 1, kElementText = 2 };

// The help file's data, every read bounded by the file.
class HelpFile {
 public:
  // data_ is the header length, so data offset 0 lies just after the header.
  HelpFile(const FileSystem& fs, int index)
      : fs_(fs),
        index_(index),
        data_(static_cast<std::uint32_t>(fs.FsHeaderLength(index))),
        length_(fs.FsFileLength(index)) {}

  // A file no longer than its header has no data.
  std::uint32_t DataLength() const { return length_ > data_ ? length_ - data_ : 0; }
  // File offset of a data offset.
  std::uint64_t FileOffset(std::uint32_t at) const { return std::uint64_t{data_} + at; }
  // True when `size` bytes at data offset `at` lie inside the file.
  bool Holds(std::uint64_t at, std::uint64_t size) const { return at + size <= DataLength(); }
  bool Read(std::uint64_t at, std::span<std::uint8_t> out) const {
    if (!Holds(at, out.size())) return false;
    fs_.FsReadFile(index_, static_cast<std::uint32_t>(data_ + at), out);
    return true;
  }

 private:
  const FileSystem& fs_;
  int index_;
  std::uint32_t data_;
  std::uint32_t length_;
};

// Names match when equal up to the topic's NUL, or over all 32 bytes.
bool NameMatches(const char* topic, const std::array<std::uint8_t, kNameBytes>& name) {
  for (std::size_t i = 0; i < kNameBytes; ++i) {
    if (static_cast<std::uint8_t>(topic[i]) != name[i]) return false;
    // A match at the topic's NUL ends the comparison. Bytes after it in the name are not looked
    // at.
    if (topic[i] == '\0') return true;
  }
  return true;
}
}  // namespace

bool PageHelp::IsLink(const Link& link) {
  // A slot whose text is "Not Selected", compared over the link's size, holds no link.
  return std::strncmp(link.data(), kNotSelected, link.size()) != 0;
}

void PageHelp::PageLoad() {
  UseLayout("KE PageHelp");
  LoadButtons(b_);
  LoadFields(f_);
}

void PageHelp::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(f_[kTitle], "Help");
  c_.Ui.DrawWidget(b_[kBattery]);
  c_.Ui.DrawWidget(b_[kReturn]);
  DrawHelpTopic();
}

void PageHelp::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
}

void PageHelp::Fail(const char* message) {
  // The message returns to the page that asked for help.
  c_.Dialogs.Message(message, static_cast<PageId>(c_.Help.returnPage));
}

void PageHelp::DrawHelpTopic() {
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  const FileSystem& fs = c_.Fs;
  const int index = fs.FsFindFile("KE Help");
  if (index < 0) return Fail("Help File not found!");
  std::array<char, 8> version{};
  fs.FsGetHeaderField(index, 3, version);
  // Only revisions starting "1." are read.
  if (version[0] != '1' || version[1] != '.') return Fail("Help File incompatible Revision!");
  std::array<char, 16> revision{};
  std::snprintf(revision.data(), revision.size(), "Rev %s", version.data());
  c_.Ui.DrawLabel(f_[kRevision], revision.data());

  const HelpFile file(fs, index);
  std::array<std::uint8_t, 4> word{};
  // Fewer than two data bytes means there is no topic count at all.
  if (!file.Read(0, std::span(word).first(2))) return Fail("Help topic not found!");
  // No more topics than the file can hold.
  const std::uint32_t count =
      std::min<std::uint32_t>(GetU16(word, 0), file.DataLength() / kIndexEntry);
  std::uint32_t topic = 0;
  bool found = false;
  for (std::uint32_t i = 0; i < count && !found; ++i) {
    std::array<std::uint8_t, kNameBytes> name{};
    // Entry i starts after the 2-byte count, at 2 + 36 * i.
    if (!file.Read(2 + kIndexEntry * i, name)) break;
    if (NameMatches(c_.Help.topic.data(), name)) {
      file.Read(2 + kIndexEntry * i + kNameBytes, word);
      topic = GetU32(word, 0);
      found = true;
    }
  }
  // The topic offset must leave room for its two link names.
  if (!found || !file.Holds(topic, kLinksBytes)) return Fail("Help topic not found!");

  // The link names are read as raw bytes straight into the link arrays.
  file.Read(topic, std::span(reinterpret_cast<std::uint8_t*>(firstLink_.data()), kNameBytes));
  file.Read(topic + kNameBytes,
            std::span(reinterpret_cast<std::uint8_t*>(secondLink_.data()), kNameBytes));
  if (IsLink(firstLink_)) c_.Ui.DrawWidget(b_[kFirstLink]);
  if (IsLink(secondLink_)) c_.Ui.DrawWidget(b_[kSecondLink]);

  // Elements follow the two link names.
  std::uint64_t at = std::uint64_t{topic} + kLinksBytes;
  for (;;) {
    std::array<std::uint8_t, 1 + kTextRecord> head{};
    if (!file.Read(at, std::span(head).first(1))) return;
    if (head[0] == kElementPicture) {
      // A picture's 8 bytes are x and y as signed 16-bit values, then width and height. For
      // example, width 10 and height 4 give 80 pixel bytes, and the next element starts at at + 9
      // + 80.
      if (!file.Read(at + 1, std::span(head).subspan(1, 8))) return;
      const int x = static_cast<std::int16_t>(GetU16(head, 1));
      const int y = static_cast<std::int16_t>(GetU16(head, 3));
      const std::uint32_t width = GetU16(head, 5);
      const std::uint32_t height = GetU16(head, 7);
      const std::uint64_t pixels = std::uint64_t{2} * width * height;
      if (width > Drawing::kMaxImageWidth || !file.Holds(at + 9, pixels)) return;
      // DrawImageBlock takes a file offset, so the header length is added to the data offset.
      c_.Draw.DrawImageBlock(index, static_cast<std::uint32_t>(file.FileOffset(0) + at + 9), x, y,
                             static_cast<int>(width), static_cast<int>(height));
      at += 9 + pixels;
    } else if (head[0] == kElementText) {
      if (!file.Read(at + 1, std::span(head).subspan(1, kTextRecord))) return;
      const std::span<const std::uint8_t> record = std::span(head).subspan(1);
      // Fields come from record offsets 0 to 14. Bytes 9 and 11 are not used here.
      const Widget text{.x = static_cast<std::int16_t>(GetU16(record, 0)),
                        .y = static_cast<std::int16_t>(GetU16(record, 2)),
                        .width = static_cast<std::int16_t>(GetU16(record, 4)),
                        .height = static_cast<std::int16_t>(GetU16(record, 6)),
                        .font = record[8],
                        .flags = record[10],
                        .foreground = GetU16(record, 12),
                        .background = GetU16(record, 14)};
      std::array<char, kTextChars + 2> chars{};
      const std::uint64_t textAt = at + 1 + kTextRecord;
      // Up to 80 bytes are read, fewer near the end of the data.
      const std::uint64_t available = file.DataLength() > textAt ? file.DataLength() - textAt : 0;
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kTextChars + 1, available));
      file.Read(textAt, std::span(reinterpret_cast<std::uint8_t*>(chars.data()), n));
      const std::size_t length = BoundedLength(std::span(chars).first(n));
      // A text of 80 or more characters is cut to 79 for drawing.
      chars[std::min(length, kTextChars)] = '\0';
      c_.Ui.DrawLabel(text, chars.data());
      // Without its NUL within 80 bytes the text ends the topic.
      if (length >= n) return;
      // The next element starts just after the text's NUL.
      at = textAt + length + 1;
    } else {
      return;
    }
  }
}

// Clears the body area and both link buttons, then draws the new topic at once. RequestedPage is
// also set to the help page.
void PageHelp::FollowLink(const Link& link) {
  CopyText(c_.Help.topic, link.data());
  c_.Pages.RequestedPage = kPageHelp;
  c_.Draw.SetCurrentColour(0xFFFF);
  c_.Draw.FillRect(0, 24, 320, 180);
  c_.Ui.FillWidget(b_[kFirstLink], 0xFFFF);
  c_.Ui.FillWidget(b_[kSecondLink], 0xFFFF);
  DrawHelpTopic();
}

void PageHelp::PageTouch() {
  if (!IsPress()) return;
  // Return only sets the page, and the link checks still run after it.
  if (Pressed(b_[kReturn])) c_.Pages.RequestedPage = c_.Help.returnPage;
  if (Pressed(b_[kFirstLink]) && IsLink(firstLink_)) {
    // The link is copied first, because FollowLink reads new names into firstLink_ and secondLink_
    // while it still uses its argument.
    const Link link = firstLink_;
    FollowLink(link);
  } else if (Pressed(b_[kSecondLink]) && IsLink(secondLink_)) {
    const Link link = secondLink_;
    FollowLink(link);
  }
}

}  // namespace zk
