/*
 * Checks ResourceLoads, which decides whether a resource file may be opened, against the real
 * files the build writes and against damaged copies of them. Loads turns a byte vector into the
 * checker's read callback, so each case only has to build bytes. ResourceKindOf picks the kind
 * from the name alone, and that kind chooses which structure the check walks. Each damaged case
 * patches one field found by walking the shipped file's header and tables, so the cases depend on
 * how those files are laid out.
 */
#include "ui/resource_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace zk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Passes the checker the file size and a reader that copies out.size() bytes starting at `at`. The
// reader does no bounds check of its own, so the checker must only ask for ranges inside the size
// it was given.
bool Loads(const std::string& name, const Bytes& file) {
  return ResourceLoads(
      ResourceKindOf(name), file.size(), [&](std::uint64_t at, std::span<std::uint8_t> out) {
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
      });
}

// Resources are read from ZK_BUILD_BIN/resources. With the variable unset the path is empty, and
// iterating an empty directory path throws, which fails the test.
std::filesystem::path Resources() {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  return bin != nullptr ? std::filesystem::path(bin) / "resources" : std::filesystem::path();
}

Bytes Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, which
  // the ASSERT_FALSE checks below catch.
  return {std::istreambuf_iterator<char>(in), {}};
}

// Offset of the data behind a file's header.
std::size_t DataAt(const Bytes& file) {
  // The data starts one byte past the first 0x03. If there is no 0x03 at all, the result is
  // file.size() + 1.
  return static_cast<std::size_t>(std::find(file.begin(), file.end(), 0x03) - file.begin()) + 1;
}

TEST(ResourceCheck, KindsFollowTheNames) {
  EXPECT_EQ(ResourceKindOf("KE Help"), ResourceKind::kHelp);
  for (const char* layout : {"KE PageMain", "KE Common", "KE Buttons"}) {
    EXPECT_EQ(ResourceKindOf(layout), ResourceKind::kLayout) << layout;
  }
  for (const char* other : {"KE Loco", "DA-1", "ZK-2 Configuration", "KE Help2x", "PR2392"}) {
    EXPECT_EQ(ResourceKindOf(other), ResourceKind::kOther) << other;
  }
}

// Every layout and the help file the build makes loads: the check refuses
// nothing the controller is shipped with.
TEST(ResourceCheck, EveryShippedLayoutAndTheHelpLoad) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Resources())) {
    const std::string name = entry.path().stem().string();
    // Only layouts and the help file are checked. Every other kind is skipped and not counted.
    if (ResourceKindOf(name) == ResourceKind::kOther) continue;
    EXPECT_TRUE(Loads(name, Read(entry.path()))) << name;
    ++checked;
  }
  // Requiring more than 20 checked files stops an empty or wrong resources directory from passing
  // with nothing checked.
  EXPECT_GT(checked, 20);
}

// Whatever the readers would reach outside the file, or a help file of
// another revision, does not load.
TEST(ResourceCheck, FilesThatDoNotHoldTogetherDoNotLoad) {
  const Bytes main = Read(Resources() / "KE PageMain.rsc");
  const Bytes help = Read(Resources() / "KE Help.rsc");
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(help.empty());
  struct Case {
    const char* what;
    const char* name;
    std::function<Bytes()> make;
  };
  const std::vector<Case> cases = {
      {"random bytes", "KE PageMain",
       [] {
         Bytes b(4000);
         // Deterministic filler: byte i is the low 8 bits of 13*i + 5, giving 5, 18, 31 and so on.
         for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 5);
         return b;
       }},
      {"no header end", "KE PageMain", [&] { return Bytes(main.begin(), main.begin() + 5); }},
      {"layout cut short", "KE PageMain", [&] { return Bytes(main.begin(), main.end() - 1); }},
      {"button table beyond the end", "KE PageMain",
       [&] {
         Bytes b = main;
         // The 32-bit word four bytes into the data is the button table offset. Setting it to the
         // file size puts the table right at the end.
         PutU32(b, DataAt(b) + 4, static_cast<std::uint32_t>(b.size()));
         return b;
       }},
      {"image wider than the screen", "KE PageMain",
       [&] {
         Bytes b = main;
         const std::size_t data = DataAt(b);
         // The first data word is the image index offset, relative to the data. The word two bytes
         // into the index gives the first image's offset, and that image's first 16-bit field is
         // set to 321, one more than the 320-pixel screen width.
         const std::size_t index = data + GetU32(b, data);
         const std::size_t image = data + GetU32(b, index + 2);
         PutU16(b, image, 321);
         return b;
       }},
      {"help of another revision", "KE Help",
       [&] {
         Bytes b = help;
         // The version field begins with '1' in the shipped file.
         const auto at = std::search(b.begin(), b.begin() + 64, std::begin("Help\0001."),
                                     std::end("Help\0001.") - 1);
         // The search drops the literal's terminating zero. If the text is not in the first 64
         // bytes, this expectation fails. Otherwise at + 5 is the first version character, the one
         // after the zero byte that follows "Help".
         EXPECT_NE(at, b.begin() + 64);
         *(at + 5) = '2';
         return b;
       }},
      {"help cut short", "KE Help", [&] { return Bytes(help.begin(), help.end() - 2); }},
      {"help topic beyond the end", "KE Help",
       [&] {
         Bytes b = help;
         // The word 34 bytes into the help data is the topic offset. Pointing it at the file size
         // makes the topic start at the end.
         PutU32(b, DataAt(b) + 2 + 32, static_cast<std::uint32_t>(b.size()));
         return b;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Loads(c.name, c.make())) << c.what;
  }
}

}  // namespace
}  // namespace zk
