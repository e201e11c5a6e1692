#include "shell/orderly_stop.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace zk {
namespace {

TEST(OrderlyStop, FreeSpaceDecidesWarningAndSave) {
  // The thresholds lie between the tested values: 296 MiB shows no warning but 295 does, and 277
  // still saves but 276 does not.
  const struct {
    std::optional<std::uint64_t> freeMiB;
    bool warned;
    bool saved;
  } cases[] = {
      {280, true, true},
      {100, true, false},
      {296, false, true},
      {295, true, true},
      {277, true, true},
      {276, true, false},
      {0, true, false},
      // Unknown free space: the save cannot hurt the old file, so it is tried.
      {std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freeMiB ? static_cast<long long>(*c.freeMiB) : -1LL);
    test::FakeHost host;
    bool warningShown = false;
    int saves = 0;
    // The save callback counts its calls; the comma operator then returns true as a successful
    // save.
    OrderlyStop(host, c.freeMiB, warningShown, [&] { return ++saves, true; });

    std::vector<std::string> texts;
    for (const auto& box : host.boxes) {
      EXPECT_EQ(box.caption, "Message");
      texts.push_back(box.text);
    }
    std::vector<std::string> expected;
    if (c.warned) expected.push_back("Disk Memory is very low!");
    if (!c.saved) expected.push_back("Disk Memory too low to save error!");
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(saves, c.saved ? 1 : 0);
    EXPECT_EQ(warningShown, c.warned);
  }
}

TEST(OrderlyStop, WarnsOnceAndReportsAFailedSave) {
  test::FakeHost host;
  // The warning was already shown, so it does not show again, and the only box is the one for the
  // failed save.
  bool warningShown = true;
  OrderlyStop(host, 280, warningShown, [] { return false; });
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "Message");
  EXPECT_EQ(host.boxes[0].text, kSaveFailedText);
}

}  // namespace
}  // namespace zk
