// The data folder the build makes must hold every file the controller looks
// up, and every layout file every record and image its page loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Uses ZK_BUILD_BIN when set, otherwise a "bin" folder relative to the working directory.
fs::path DataFolder() {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  return fs::path(bin != nullptr ? bin : "bin") / "resources";
}

// A file that cannot be opened yields an empty vector, which Parse rejects.
Bytes ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A stored file: the five header fields and where the data starts.
struct StoredFile {
  std::vector<std::string> fields;
  Bytes bytes;
  std::size_t data = 0;
};

// A header is 0x02, then zero-terminated fields, then 0x03, all within the first 256 bytes, with
// exactly five fields. For "\x02A\0B\0C\0D\0E\0\x03", data starts at 12. Characters after the last
// zero and before 0x03 are dropped.
std::optional<StoredFile> Parse(const fs::path& file) {
  StoredFile f;
  f.bytes = ReadAll(file);
  if (f.bytes.empty() || f.bytes[0] != 0x02) return std::nullopt;
  std::size_t at = 1;
  std::string field;
  // The 256 bound stops a file without an end marker from being scanned whole.
  while (at < f.bytes.size() && at < 256 && f.bytes[at] != 0x03) {
    if (f.bytes[at] == 0) {
      f.fields.push_back(field);
      field.clear();
    } else {
      field += static_cast<char>(f.bytes[at]);
    }
    ++at;
  }
  if (at >= f.bytes.size() || f.bytes[at] != 0x03 || f.fields.size() != 5) return std::nullopt;
  f.data = at + 1;
  return f;
}

struct Size {
  // Size{} (-1 by -1) is what Image returns when an image is absent or does not fit; the tests
  // compare against it.
  int width = -1;
  int height = -1;
  bool operator==(const Size&) const = default;
};

// A layout file read with every offset and count checked against the file.
struct LayoutView {
  StoredFile file;
  std::span<const std::uint8_t> data;
  // Offsets of tables 0 to 3: images, 11-byte button records, 16-byte field records and 16-byte
  // bar records.
  std::uint32_t offsets[4]{};

  explicit LayoutView(StoredFile f) : file(std::move(f)) {
    data = std::span<const std::uint8_t>(file.bytes).subspan(file.data);
    // Data shorter than 16 bytes gets 0xFFFFFFFF offsets, which makes every Fits check fail.
    for (int i = 0; i < 4; ++i) offsets[i] = data.size() >= 16 ? GetU32(data, 4 * i) : 0xFFFFFFFF;
  }
  // Done in 64 bits, so a 32-bit offset plus a length cannot wrap.
  bool Fits(std::uint64_t at, std::uint64_t length) const { return at + length <= data.size(); }
  int Count(int table) const { return Fits(offsets[table], 2) ? GetU16(data, offsets[table]) : -1; }
  // Records that lie wholly inside the file.
  int Records(int table) const {
    const std::size_t size = table == 1 ? 11 : 16;
    int n = 0;
    while (n < Count(table) && Fits(offsets[table] + 2 + size * (n + 1), 0)) ++n;
    return n;
  }
  Size Image(int k) const {
    const std::uint64_t entry = offsets[0] + 2 + 4ull * k;
    // k < 0 is tested first, so a negative k's wrapped entry is never read.
    if (k < 0 || k >= Count(0) || !Fits(entry, 4)) return {};
    const std::uint32_t at = GetU32(data, entry);
    if (!Fits(at, 4)) return {};
    const Size s{GetU16(data, at), GetU16(data, at + 2)};
    // Pixels are two bytes each after a 4-byte width and height; a 60 x 40 image needs 4 + 4800
    // bytes from at.
    if (s.width > 320 || !Fits(at + 4, 2ull * s.width * s.height)) return {};
    return s;
  }
  struct Button {
    int x, y, width, height, source, image;
  };
  // Bounds are not checked here: callers keep n below Records(1). The fields are x, y, width and
  // height as 16-bit values, the source byte at 8, and the image number at 9.
  Button ButtonRecord(int n) const {
    const std::size_t at = offsets[1] + 2 + 11 * n;
    return {GetU16(data, at),     GetU16(data, at + 2), GetU16(data, at + 4),
            GetU16(data, at + 6), data[at + 8],         GetU16(data, at + 9)};
  }
  // Also unchecked: this reads bytes 8..9 of bar record n in table 3.
  int BarMaximum(int n) const { return GetU16(data, offsets[3] + 2 + 16 * n + 8); }
};

class DataFolderTest : public ::testing::Test {
 protected:
  // Gives nullopt for a missing or malformed "<name>.rsc".
  static std::optional<LayoutView> Layout(const std::string& name) {
    auto f = Parse(DataFolder() / (name + ".rsc"));
    if (!f) return std::nullopt;
    return LayoutView(std::move(*f));
  }
};

// Every .rsc and .img file must parse, and its first header field must equal its file name without
// the extension.
TEST_F(DataFolderTest, EveryFileCarriesItsDiskNameInItsHeader) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(DataFolder())) {
    const fs::path& p = entry.path();
    if (p.extension() != ".rsc" && p.extension() != ".img") continue;
    ++files;
    const auto f = Parse(p);
    ASSERT_TRUE(f) << p;
    EXPECT_EQ(f->fields[0], p.stem().string()) << p;
  }
  EXPECT_GE(files, 16);
}

// The data must be a width of 240 and a height of 90 followed by 2 bytes per pixel: 4 + 43,200 =
// 43,204 bytes.
TEST_F(DataFolderTest, PicturesAreVersionOnePicturesOfTheProductSize) {
  for (const char* name : {"DA-1", "KE Loco", "NotRecognized", "RPT"}) {
    const auto f = Parse(DataFolder() / (std::string(name) + ".img"));
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->fields[2], "Picture") << name;
    EXPECT_EQ(f->fields[3].substr(0, 2), "1.") << name;
    const auto data = std::span<const std::uint8_t>(f->bytes).subspan(f->data);
    ASSERT_GE(data.size(), 4u);
    EXPECT_EQ(GetU16(data, 0), 240) << name;
    EXPECT_EQ(GetU16(data, 2), 90) << name;
    EXPECT_EQ(data.size(), 4u + 2u * 240 * 90) << name;
  }
}

// The demo files a new user copies: one type of each the copy page lists
// but pictures (the folder has those), few enough that the import, which
// leaves the four pictures out once 96 "*.rsc" files are found, takes them.
TEST_F(DataFolderTest, DemoFilesOfEachTypeLeaveTheImportRoomForThePictures) {
  // Only the three listed types are checked: each must be present, at version "1" and with a body.
  int rsc = 0;
  std::set<std::string> types;
  for (const auto& entry : fs::directory_iterator(DataFolder())) {
    if (entry.path().extension() != ".rsc") continue;
    ++rsc;
    const auto f = Parse(entry.path());
    ASSERT_TRUE(f) << entry.path();
    const std::string& type = f->fields[2];
    if (type == "Sound" || type == "Light Effect" || type == "Acc. Project") {
      types.insert(type);
      EXPECT_EQ(f->fields[3], "1") << entry.path();
      EXPECT_GT(f->bytes.size(), f->data) << entry.path();
    }
  }
  EXPECT_LT(rsc, 96);
  EXPECT_EQ(types, (std::set<std::string>{"Acc. Project", "Light Effect", "Sound"}));
}

TEST_F(DataFolderTest, WindowPicturesAre24BitBitmapsOfTheirSize) {
  const std::map<std::string, Size> pictures = {{"ZK-2 with blank screen area.bmp", {400, 670}},
                                                {"DI-1 Installed.bmp", {100, 80}},
                                                {"DI-1 Not Installed.bmp", {100, 80}}};
  for (const auto& [name, size] : pictures) {
    const Bytes b = ReadAll(DataFolder() / name);
    ASSERT_GE(b.size(), 54u) << name;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(GetU32(b, 18), static_cast<std::uint32_t>(size.width)) << name;
    EXPECT_EQ(GetU32(b, 22), static_cast<std::uint32_t>(size.height)) << name;
    EXPECT_EQ(GetU16(b, 28), 24) << name;
    // Rows are padded to a multiple of four bytes: width 101 gives 303 bytes rounded up to 304,
    // while widths 100 and 400 give 300 and 1200 unchanged.
    const std::size_t stride = (static_cast<std::size_t>(size.width) * 3 + 3) & ~std::size_t{3};
    EXPECT_EQ(b.size(), GetU32(b, 10) + stride * static_cast<std::size_t>(size.height)) << name;
  }
}

// What each page loads: table sizes (highest record + 1) and the image
// numbers it puts into records of its own file.
struct PageNeeds {
  const char* layout;
  int buttons;
  int fields;
  int bars;
  std::set<int> ownImages;
};

const PageNeeds kPages[] = {
    {"KE PageStart", 6, 5, 0, {2, 5, 7}},
    {"KE PageMain", 11, 1, 0, {}},
    {"KE PageTools", 9, 1, 0, {}},
    {"KE PageSetup", 15, 9, 2, {1, 2, 3, 4}},
    {"KE PageInformation", 5, 4, 0, {}},
    {"KE PageKeyboardNumeric", 21, 4, 0, {}},
    {"KE PageKeyboardAlphaNumeric", 10, 2, 0, {0, 1, 2, 4, 5, 6, 7}},
    {"KE PageSliderAdjust", 6, 4, 0, {2, 3, 4, 5, 6, 8, 9, 10, 11, 12}},
    {"KE PageHelp", 5, 2, 0, {}},
    {"KE PageCopyFile", 10, 8, 1, {0, 1, 2, 3, 4}},
    {"KE PageDeleteFile", 10, 7, 1, {0, 1, 2, 3, 4}},
    {"KE PageFileManager", 1, 0, 0, {}},
    {"KE PageProgramUpdate", 6, 9, 1, {0, 1}},
    {"KE PageResetPassword", 6, 5, 0, {0, 1}},
    {"KE PageRfTest", 1, 9, 0, {}},
    {"KE PageProgramAndTest", 1, 3, 0, {}},
};

// Button sources 0, 1 and 2 mean the page itself, "KE Common" and "KE Buttons". The reference is
// chosen before the check on the next line, but an assert failure returns before it is used.
TEST_F(DataFolderTest, EveryPageFindsEveryRecordAndImageItLoads) {
  const auto common = Layout("KE Common");
  const auto buttons = Layout("KE Buttons");
  ASSERT_TRUE(common && buttons);
  for (const PageNeeds& page : kPages) {
    SCOPED_TRACE(page.layout);
    const auto l = Layout(page.layout);
    ASSERT_TRUE(l);
    EXPECT_GE(l->Records(1), page.buttons);
    EXPECT_GE(l->Records(2), page.fields);
    EXPECT_GE(l->Records(3), page.bars);
    for (int k : page.ownImages) EXPECT_NE(l->Image(k), Size{}) << "image " << k;
    for (int n = 0; n < l->Records(1); ++n) {
      const auto b = l->ButtonRecord(n);
      const LayoutView& source = b.source == 0 ? *l : b.source == 1 ? *common : *buttons;
      ASSERT_LE(b.source, 2) << "button " << n;
      const Size image = source.Image(b.image);
      EXPECT_NE(image, Size{}) << "button " << n;
      // A record that is drawn must cover its image: hits and fills use it.
      if (b.width > 0) {
        EXPECT_GE(b.width, image.width) << "button " << n;
        EXPECT_GE(b.height, image.height) << "button " << n;
        // The screen is 320 x 240, so a drawn image must end inside it.
        EXPECT_LE(b.x + image.width, 320) << "button " << n;
        EXPECT_LE(b.y + image.height, 240) << "button " << n;
      }
    }
  }
}

TEST_F(DataFolderTest, BatterySymbolsFrameTheFixedLevelBar) {
  const auto common = Layout("KE Common");
  ASSERT_TRUE(common);
  const Size full = common->Image(8);
  // Images 8 and 9 must be the same size, since only image 8's size is used to check the frame.
  ASSERT_EQ(full, common->Image(9));
  for (const PageNeeds& page : kPages) {
    const auto l = Layout(page.layout);
    ASSERT_TRUE(l);
    for (int n = 0; n < l->Records(1); ++n) {
      const auto b = l->ButtonRecord(n);
      if (b.source != 1 || b.image != 8) continue;
      SCOPED_TRACE(std::string(page.layout) + " button " + std::to_string(n));
      // The controller paints the level at (248, 5), 40 x 14, over image 8.
      EXPECT_LE(b.x, 248);
      EXPECT_LE(b.y, 5);
      // The level spans x 248..288 and y 5..19, so the image must reach both ends.
      EXPECT_GE(b.x + full.width, 288);
      EXPECT_GE(b.y + full.height, 19);
    }
  }
}

TEST_F(DataFolderTest, SharedImagesHaveTheSizesTheirUsersNeed) {
  const auto common = Layout("KE Common");
  const auto buttons = Layout("KE Buttons");
  const auto slider = Layout("KE PageSliderAdjust");
  const auto keyboard = Layout("KE PageKeyboardAlphaNumeric");
  const auto setup = Layout("KE PageSetup");
  ASSERT_TRUE(common && buttons && slider && keyboard && setup);
  for (int k : {11, 12, 13, 14, 23, 24, 38}) EXPECT_NE(common->Image(k), Size{}) << k;
  EXPECT_EQ(common->Image(13), common->Image(14));
  EXPECT_EQ(common->Image(13), common->Image(38));
  EXPECT_EQ(common->Image(23), (Size{11, 7}));
  EXPECT_EQ(common->Image(24), (Size{11, 7}));

  ASSERT_GE(buttons->Count(0), 14);
  // Every image in KE Buttons must be 60 x 40, and there must be at least 14 of them.
  for (int k = 0; k < buttons->Count(0); ++k) EXPECT_EQ(buttons->Image(k), (Size{60, 40})) << k;

  EXPECT_EQ(keyboard->Image(2), (Size{32, 41}));
  // The track is redrawn under every thumb position (y 62..162 from y 56).
  const Size track = slider->Image(8);
  const Size thumb = slider->Image(9);
  EXPECT_GE(track.width, thumb.width);
  // The thumb travels from y 62 to y 162 over a track drawn at y 56, so 162 - 56 = 106 rows plus
  // the thumb's own height.
  EXPECT_GE(track.height, 106 + thumb.height);

  // The busy animation runs in rows y+11..y+17 up to x+27 and ends by
  // filling the record white.
  const auto busy = setup->ButtonRecord(7);
  const Size symbol = (busy.source == 1 ? *common : *setup).Image(busy.image);
  // 28 and 18 are the widths that reach x+27 and y+17 inclusive.
  EXPECT_GE(busy.width, 28);
  EXPECT_GE(busy.height, 18);
  EXPECT_GE(busy.width, symbol.width);
  EXPECT_GE(busy.height, symbol.height);
  EXPECT_EQ(setup->BarMaximum(0), 4);
  EXPECT_EQ(setup->BarMaximum(1), 100);
}

TEST_F(DataFolderTest, HelpFileHoldsTheTopicsOfTheHelpButtonsAndItsLinksResolve) {
  const auto f = Parse(DataFolder() / "KE Help.rsc");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->fields[3].substr(0, 2), "1.");
  const auto data = std::span<const std::uint8_t>(f->bytes).subspan(f->data);
  ASSERT_GE(data.size(), 2u);
  // The layout is a topic count, then 36-byte entries (a 32-byte name and the topic's start
  // offset), then the topics themselves.
  const int n = GetU16(data, 0);
  ASSERT_LE(2u + 36u * n, data.size());
  // Names and links are at most 32 bytes and end early at a zero byte.
  auto text = [&](std::size_t at) {
    std::string s;
    for (std::size_t i = at; i < at + 32 && i < data.size() && data[i] != 0; ++i)
      s += static_cast<char>(data[i]);
    return s;
  };
  std::set<std::string> names;
  std::vector<std::uint32_t> starts;
  for (int i = 0; i < n; ++i) {
    names.insert(text(2 + 36 * i));
    starts.push_back(GetU32(data, 2 + 36 * i + 32));
  }
  for (const char* topic : {"PageMain", "PageTools", "PageSetup", "PageKeyboardAlphaNumeric",
                            "PageProgramUpdate", "PageResetPassword"}) {
    EXPECT_TRUE(names.contains(topic)) << topic;
  }
  for (std::uint32_t t : starts) {
    // Two 32-byte link names, then at least one byte that ends the element list.
    ASSERT_LE(t + 65u, data.size());
    for (std::size_t link : {t, t + 32u}) {
      const std::string target = text(link);
      EXPECT_TRUE(target == "Not Selected" || names.contains(target)) << target;
    }
    // Elements stay inside the file and the topic area of the screen.
    std::size_t at = t + 64;
    // Type 1 is an image with a 9-byte header plus 2 bytes per pixel. Type 2 is text with a
    // 17-byte header and a zero-terminated string of at most 79 characters. Any other byte ends
    // the topic.
    while (at < data.size() && (data[at] == 1 || data[at] == 2)) {
      ASSERT_LE(at + 17, data.size());
      const int x = GetU16(data, at + 1), y = GetU16(data, at + 3);
      const int w = GetU16(data, at + 5), h = GetU16(data, at + 7);
      EXPECT_GE(y, 24);
      EXPECT_LE(y + h, 204);
      EXPECT_LE(x + w, 320);
      if (data[at] == 1) {
        at += 9 + 2u * w * h;
      } else {
        std::size_t end = at + 17;
        while (end < data.size() && data[end] != 0) ++end;
        EXPECT_LE(end - (at + 17), 79u);
        at = end + 1;
      }
    }
    // The byte that ended the element list must itself lie inside the file.
    ASSERT_LT(at, data.size());
  }
}

}  // namespace
}  // namespace zk
