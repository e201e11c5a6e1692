#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace zk {
namespace {

TEST(InstanceLock, OneHolderPerLockFileUntilItEnds) {
  test::TempFolder folder;
  const std::filesystem::path lock = folder.path() / "new folder" / "lock";
  {
    FileInstanceGuard first(lock);
    FileInstanceGuard second(lock);
    EXPECT_TRUE(first.Acquire());
    EXPECT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());

    FileInstanceGuard elsewhere(folder.path() / "other" / "lock");
    EXPECT_TRUE(elsewhere.Acquire());
  }
  FileInstanceGuard next(lock);
  EXPECT_TRUE(next.Acquire());
}

}  // namespace
}  // namespace zk
