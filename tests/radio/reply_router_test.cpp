/*
 * Tests ReplyRouter, which sends a reply, a route lookup or a not-responding report to the handler
 * registered for the slot's kind, and gives null routes when no handler is registered. Ping
 * clearing reaches each registered handler once. The dispatch test puts a RadioDispatch, holding
 * such a router, behind a real engine on the virtual DI-1. There it checks that acknowledged,
 * silent and unhandled commands each end where their kind sends them, and that the controller
 * address reaches the address listener.
 */
#include "radio/reply_router.h"

#include <gtest/gtest.h>

#include "radio/radio_dispatch.h"
#include "radio/rf_commands.h"
#include "radio_fixture.h"

namespace zk::test {
namespace {

constexpr std::uint32_t kLoco = 0x00000101;
constexpr std::uint32_t kSupply = 0x00000202;
constexpr std::uint32_t kOtherController = 0x00000303;

// The records of one kind: one route memory, and what reached them.
class RecordingHandler final : public ReplyHandler {
 public:
  // Records every call. RfTargetRoutes logs the product index it was asked for and always returns
  // pointers to this handler's one pair of route bytes, whatever the index.
  void RfReply(const RfCommandSlot& slot) override { replies.push_back(slot); }
  RfRouteBytes RfTargetRoutes(std::uint8_t productIndex) override {
    routeIndexes.push_back(productIndex);
    return {&lastGoodRoute, &rotation};
  }
  void RfMarkNotResponding(std::uint32_t address) override { silent.push_back(address); }
  void RfClearPingRegistrations() override { ++pingClears; }

  std::vector<RfCommandSlot> replies;
  std::vector<std::uint8_t> routeIndexes;
  std::vector<std::uint32_t> silent;
  std::uint8_t lastGoodRoute = 0;
  std::uint8_t rotation = 0;
  int pingClears = 0;
};

class AddressLog final : public ControllerAddressListener {
 public:
  void ControllerAddressChanged(std::uint32_t address) override { addresses.push_back(address); }
  std::vector<std::uint32_t> addresses;
};

// Unregistered kinds, including 0 and 255, must reach no handler, and their route lookup returns
// two null pointers.
TEST(ReplyRouter, EachKindReachesOnlyItsHandler) {
  RecordingHandler locomotives, accessories, stations;
  ReplyRouter router;
  router.Register(kRfLocomotive, locomotives);
  router.Register(kRfAccessory, accessories);
  router.Register(kRfCommandStation, stations);

  struct Case {
    std::uint8_t kind;
    RecordingHandler* handler;  // null: nobody registered the kind
  };
  const std::vector<Case> cases = {
      {kRfLocomotive, &locomotives},
      {kRfPowerSupply, nullptr},
      {kRfHandController, nullptr},
      {kRfAccessory, &accessories},
      {kRfCommandStation, &stations},
      {0, nullptr},
      {5, nullptr},
      {7, nullptr},
      {255, nullptr},
  };
  for (const Case& c : cases) {
    RfCommandSlot slot;
    slot.kind = c.kind;
    slot.address = 0x1000u + c.kind;
    // The handler's reply count is taken before the call, so the check below proves this one
    // dispatch added exactly one reply.
    const std::size_t before = c.handler != nullptr ? c.handler->replies.size() : 0;
    router.RfDispatchReply(slot);
    router.RfMarkNotResponding(c.kind, slot.address);
    // Index 3 is passed so the handler's routeIndexes can show that the router forwards the index
    // unchanged.
    const RfRouteBytes routes = router.RfTargetRoutes(c.kind, 3);
    if (c.handler == nullptr) {
      EXPECT_EQ(routes.lastGoodRoute, nullptr) << int{c.kind};
      EXPECT_EQ(routes.rotation, nullptr) << int{c.kind};
      continue;
    }
    ASSERT_EQ(c.handler->replies.size(), before + 1) << int{c.kind};
    EXPECT_EQ(c.handler->replies.back().address, slot.address);
    EXPECT_EQ(c.handler->silent.back(), slot.address);
    EXPECT_EQ(routes.lastGoodRoute, &c.handler->lastGoodRoute);
    EXPECT_EQ(c.handler->routeIndexes.back(), 3);
  }
  // Each registered kind was served exactly once in the loop, so no kind's calls leaked into
  // another handler.
  for (const RecordingHandler* h : {&locomotives, &accessories, &stations}) {
    EXPECT_EQ(h->replies.size(), 1u);
    EXPECT_EQ(h->silent.size(), 1u);
  }
}

// `products` is registered under two kinds but is cleared only once, so the router clears each
// distinct handler once rather than once per kind.
TEST(ReplyRouter, PingClearingReachesEveryHandlerOnce) {
  RecordingHandler locomotives, products;
  ReplyRouter router;
  router.Register(kRfLocomotive, locomotives);
  router.Register(kRfPowerSupply, products);
  router.Register(kRfAccessory, products);
  router.RfClearPingRegistrations();
  EXPECT_EQ(locomotives.pingClears, 1);
  EXPECT_EQ(products.pingClears, 1);
}

// The whole dispatch behind an engine on a virtual DI-1.
struct DispatchBench {
  // Only locomotives and power supplies get handlers, and the hand controller kind used below is
  // left unregistered.
  DispatchBench() {
    dispatch.Replies.Register(kRfLocomotive, locomotives);
    dispatch.Replies.Register(kRfPowerSupply, supplies);
  }
  AddressLog addressLog;
  // Members are initialised in declaration order, so `dispatch` exists before `bench` is built
  // with it as the engine's client.
  RadioDispatch dispatch{addressLog};
  RecordingHandler locomotives, supplies;
  RadioBench bench{dispatch};
};

TEST(RadioDispatch, EngineReachesTheHandlerOfEachCommandsKind) {
  DispatchBench d;
  RadioBench& b = d.bench;
  // Building the bench already reported the controller identity once, through the dispatch, to the
  // address listener.
  EXPECT_EQ(d.addressLog.addresses, std::vector<std::uint32_t>{kControllerIdentity});
  TestProduct loco(b.air, kLoco);
  loco.acknowledge = true;
  TestProduct supply(b.air, kSupply);
  TestProduct controller(b.air, kOtherController);
  controller.acknowledge = true;
  // The route bytes are seeded with nonzero values so the checks below show the engine overwrote
  // them.
  d.locomotives.lastGoodRoute = 3;
  d.locomotives.rotation = 2;
  d.supplies.lastGoodRoute = 3;

  // The full call passes product index 7, which the locomotive handler must receive in
  // RfTargetRoutes.
  b.link.Engine.RfQueueCommand(kLoco, COMMAND_PING, {}, false, false, 0, kRfLocomotive, 7, 0, 0);
  b.Queue(kSupply, COMMAND_PING, {}, kRfPowerSupply);
  // The hand controller kind has no handler, so this command's acknowledgement has no one to
  // deliver to.
  b.Queue(kOtherController, COMMAND_RELEASE_CONTROL, {1, 2, 3, 4}, kRfHandController);
  b.RunMs(2000);
  EXPECT_EQ(b.link.Engine.NumberOfActiveCommands(), 0);

  // The acknowledged locomotive: its reply and its route memory.
  ASSERT_EQ(d.locomotives.replies.size(), 1u);
  EXPECT_EQ(d.locomotives.replies[0].address, kLoco);
  EXPECT_EQ(d.locomotives.replies[0].replyType, COMMAND_ACKNOWLEDGE_OK);
  EXPECT_EQ(d.locomotives.routeIndexes, std::vector<std::uint8_t>{7});
  // No route table was built, so the answer came on route 0. The seeded route 3 and rotation 2 are
  // replaced by zeros.
  EXPECT_EQ(d.locomotives.lastGoodRoute, 0);
  EXPECT_EQ(d.locomotives.rotation, 0);
  EXPECT_TRUE(d.locomotives.silent.empty());

  // The silent power supply: not responding, its route forgotten.
  EXPECT_TRUE(d.supplies.replies.empty());
  EXPECT_EQ(d.supplies.silent, std::vector<std::uint32_t>{kSupply});
  // The supply never answered, so it is reported silent and its remembered route falls back to 0.
  EXPECT_EQ(d.supplies.lastGoodRoute, 0);

  // The other controller's acknowledgement had nowhere to go.
  EXPECT_EQ(controller.heard.size(), 1u);

  // Clearing constant updates in the engine reaches each registered handler's ping clearing
  // through the dispatch.
  b.link.Engine.RfClearConstantUpdates();
  EXPECT_EQ(d.locomotives.pingClears, 1);
  EXPECT_EQ(d.supplies.pingClears, 1);
}

}  // namespace
}  // namespace zk::test
