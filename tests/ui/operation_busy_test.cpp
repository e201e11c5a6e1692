#include "ui/operation_busy.h"

#include <gtest/gtest.h>

#include <utility>

namespace zk {
namespace {

// However an operation ends, and whoever holds it then, OperationBusy clears
// exactly when the last hold goes.
TEST(BusyHoldTest, TheFlagFollowsTheHoldThroughMovesAndEnds) {
  std::uint8_t busy = 0;
  {
    BusyHold operation(busy);
    EXPECT_EQ(busy, 1);
    BusyHold takenOver = std::move(operation);
    EXPECT_FALSE(operation.Held());
    operation.Release();  // the moved-from hold no longer owns the flag
    EXPECT_EQ(busy, 1);
    BusyHold page;
    page = std::move(takenOver);
    EXPECT_EQ(busy, 1);
    page = BusyHold(busy);  // a new operation replaces the old one
    EXPECT_EQ(busy, 1);
  }
  EXPECT_EQ(busy, 0);  // dropped without an explicit release

  BusyHold again(busy);
  again.Release();
  EXPECT_EQ(busy, 0);
  again.Release();
  EXPECT_EQ(busy, 0);
}

}  // namespace
}  // namespace zk
