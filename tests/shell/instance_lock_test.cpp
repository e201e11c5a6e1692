/*
 * Checks that a lock file admits one guard at a time. The guard that holds it may acquire again,
 * while a second guard on the same path fails. Missing folders on the path do not stop a guard,
 * and the lock comes free when its guard is destroyed.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace zk {
namespace {

TEST(InstanceLock, OneHolderPerLockFileUntilItEnds) {
  test::TempFolder folder;
  const std::filesystem::path lock = folder.path() / "new folder" / "lock";
  {
    SystemInstanceGuard first(lock);
    SystemInstanceGuard second(lock);
    EXPECT_TRUE(first.Acquire());
    EXPECT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());

    SystemInstanceGuard elsewhere(folder.path() / "other" / "lock");
    EXPECT_TRUE(elsewhere.Acquire());
  }
  SystemInstanceGuard next(lock);
  EXPECT_TRUE(next.Acquire());
}

}  // namespace
}  // namespace zk
