// Ten minutes of controller time on the demo layout over a lossy air, with
// random touches, knob turns and home presses: every check holds throughout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/layout_option.h"
#include "soak_driver.h"
#include "support/fakes.h"

namespace zk {
namespace {

TEST(Soak, TenMinutesOnTheDemoLayoutRunClean) {
  const char* bin = std::getenv("ZK_BUILD_BIN");
  ASSERT_NE(bin, nullptr);
  test::TempFolder data;
  SoakOptions options;
  options.controllerMs = 10 * 60 * 1000;
  options.dataFolder = data.path();
  options.programFolder = bin;
  options.layoutFile = FindLayoutFile("demo", options.programFolder);
  const SoakReport report = RunSoak(options);
  RecordProperty("steps", std::to_string(report.steps));
  RecordProperty("pages_visited", report.PagesVisited());
  RecordProperty("peak_memory_KiB", std::to_string(report.peakMemoryKiB));
  EXPECT_EQ(report.failure, "");
  EXPECT_GE(report.controllerMs, options.controllerMs);
  EXPECT_GE(report.PagesVisited(), 4) << "the run moves through the pages";
}

}  // namespace
}  // namespace zk
