/*
 * Tests HidDeviceWatch against a temporary folder that stands in for /dev. Changed() reports true
 * on its first call, and after that only when a hidraw node such as hidraw3 appears, disappears,
 * is renamed or has its permissions widened; other files and subfolders leave it false. A folder
 * that is missing when the watch is built, or that is removed later, makes every call report true.
 */
#include "platform/hid_device_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fakes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// A folder standing in for /dev, changed the way the kernel and udev change it.
TEST(HidDeviceWatch, OnlyHidNodesComingGoingOrChangingAccessCount) {
  test::TempFolder dev;
  HidDeviceWatch watch(dev.path());
  // Each call reports only what happened since the previous call, so this second call sees nothing
  // new.
  EXPECT_TRUE(watch.Changed()) << "the first search always runs";
  EXPECT_FALSE(watch.Changed());

  std::ofstream(dev.path() / "ttyUSB0") << "";
  fs::create_directory(dev.path() / "bus");
  EXPECT_FALSE(watch.Changed());

  std::ofstream(dev.path() / "hidraw3") << "";
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());

  fs::permissions(dev.path() / "hidraw3", fs::perms::others_read | fs::perms::others_write,
                  fs::perm_options::add);
  EXPECT_TRUE(watch.Changed());

  // Renaming away from a hidraw name counts as the node going, and renaming back to one counts as
  // a node coming.
  fs::rename(dev.path() / "hidraw3", dev.path() / "other");
  EXPECT_TRUE(watch.Changed());
  fs::rename(dev.path() / "other", dev.path() / "hidraw4");
  EXPECT_TRUE(watch.Changed());
  fs::remove(dev.path() / "hidraw4");
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
}

TEST(HidDeviceWatch, AFolderThatCannotBeWatchedAlwaysCountsAsChanged) {
  test::TempFolder temp;
  const fs::path gone = temp.path() / "dev";
  // The folder does not exist yet, so this watch cannot watch anything.
  HidDeviceWatch missing(gone);
  EXPECT_TRUE(missing.Changed());
  EXPECT_TRUE(missing.Changed());

  fs::create_directory(gone);
  HidDeviceWatch removed(gone);
  EXPECT_TRUE(removed.Changed());
  fs::remove(gone);
  EXPECT_TRUE(removed.Changed());
  EXPECT_TRUE(removed.Changed());
}

}  // namespace
}  // namespace zk
