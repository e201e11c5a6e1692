/*
 * Drives PageManager directly with three CountingPage pages that only count their calls. The tests
 * check when a page is loaded, drawn, touched and polled as RequestedPage changes between Run
 * calls. A page is drawn once when it becomes current and polled on later Poll runs, and a request
 * for an unregistered number is set back to the current page.
 */
#include "ui/page_manager.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

// Counts every call so each test can compare how often the manager made it.
struct CountingPage final : Page {
  void PageLoad() override { ++loads; }
  void PageDraw() override { ++draws; }
  void PageTouch() override { ++touches; }
  void PagePoll() override { ++polls; }
  int loads = 0, draws = 0, touches = 0, polls = 0;
};

class PageManagerTest : public ::testing::Test {
 protected:
  PageManagerTest() {
    manager.Register(kPageStart, start);
    manager.Register(kPageMain, main);
    manager.Register(kPageTools, tools);
  }
  PageManager manager;
  CountingPage start, main, tools;
};

TEST_F(PageManagerTest, FirstPollDrawsTheStartPageLoadedAfresh) {
  // The first poll shows kPageStart without any request, loading and drawing it but not polling
  // it.
  manager.Run(PageManager::Call::Poll);
  EXPECT_EQ(manager.CurrentPage, kPageStart);
  EXPECT_EQ(start.loads, 1);
  EXPECT_EQ(start.draws, 1);
  EXPECT_EQ(start.polls, 0);
  manager.Run(PageManager::Call::Poll);
  EXPECT_EQ(start.draws, 1);
  EXPECT_EQ(start.polls, 1);
}

TEST_F(PageManagerTest, TwoRequestsBetweenPollsDrawOnlyTheLast) {
  manager.Run(PageManager::Call::Poll);
  manager.RequestedPage = kPageMain;
  // Only the last request counts, so main is never drawn.
  manager.RequestedPage = kPageTools;
  manager.Run(PageManager::Call::Poll);
  EXPECT_EQ(main.draws, 0);
  EXPECT_EQ(tools.draws, 1);
  // Requesting the page already shown does not draw it again.
  manager.RequestedPage = kPageTools;
  manager.Run(PageManager::Call::Poll);
  EXPECT_EQ(tools.draws, 1);
  EXPECT_EQ(tools.polls, 1);
}

TEST_F(PageManagerTest, TouchesReachTheRequestedPageBeforeItIsDrawn) {
  manager.Run(PageManager::Call::Poll);
  manager.RequestedPage = kPageMain;
  // Main receives the touch although it has not been drawn yet, and start gets none.
  manager.Run(PageManager::Call::Touch);
  EXPECT_EQ(main.touches, 1);
  EXPECT_EQ(main.draws, 0);
  EXPECT_EQ(start.touches, 0);
}

TEST_F(PageManagerTest, UnloadedPageIsLoadedBeforeItsPoll) {
  manager.Run(PageManager::Call::Poll);
  // Clearing PageLoaded makes the next poll load the page again before polling it.
  start.PageLoaded = false;
  manager.Run(PageManager::Call::Poll);
  EXPECT_EQ(start.loads, 2);
  EXPECT_EQ(start.polls, 1);
}

TEST_F(PageManagerTest, RequestsForPagesThatDoNotExistAreDroppedAndThePageKeepsWorking) {
  manager.RequestedPage = kPageMain;
  manager.Run(PageManager::Call::Poll);
  // Zero, numbers that are not registered and the largest value are all refused. Each of the five
  // ids runs both a poll and a touch on main.
  for (std::uint32_t id : {0u, 9u, 57u, 58u, 0xFFFFFFFFu}) {
    for (const PageManager::Call call : {PageManager::Call::Poll, PageManager::Call::Touch}) {
      manager.RequestedPage = id;
      manager.Run(call);
      EXPECT_EQ(manager.CurrentPage, kPageMain) << id;
      EXPECT_EQ(manager.RequestedPage, kPageMain) << id;
    }
  }
  // Main was loaded and drawn once by the first poll; start and tools were never loaded because
  // main was requested before that poll.
  EXPECT_EQ(main.loads, 1);
  EXPECT_EQ(main.draws, 1);
  EXPECT_EQ(main.polls, 5);
  EXPECT_EQ(main.touches, 5);
  EXPECT_EQ(start.loads + tools.loads, 0);
}

}  // namespace
}  // namespace zk
