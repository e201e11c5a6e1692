/*
 * Runs controllers, bare radio links and simulated products on one virtual air and one clock. Each
 * controller and radio link owns a virtual DI-1 on the world's air that serves as its HID
 * transport. Step moves the air by the clock's time base, then advances the products at the new
 * time, then runs the controllers' passes, then the links' passes, in that order.
 */
#include "virtual/virtual_world.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "virtual/product_factory.h"

namespace zk {

namespace {

// The services are taken by value and only the copy's transport is replaced, so the controller is
// built on its own DI-1 and not on the one the caller named.
ControllerServices WithTransport(ControllerServices services, HidTransport& transport) {
  services.hidTransport = &transport;
  return services;
}

}  // namespace

BareRadioLink::BareRadioLink(HidTransport& transport, Host& host, RadioClient& client)
    : Link(transport, host, client, Timers) {
  Timers.Reset();
  Link.Start();
}

void BareRadioLink::Pass() {
  Timers.Advance(Clock.TimeBase());
  Link.Usb.UsbReadData(Clock.Milliseconds());
  Link.Engine.RfConstantUpdatePoll();
  Link.Engine.RfEnginePoll();
}

WorldController::WorldController(VirtualAir& air, std::uint32_t identity,
                                 ControllerServices services)
    : Di1(identity, &air), Controller(WithTransport(services, Di1)) {}

WorldRadioLink::WorldRadioLink(VirtualAir& air, std::uint32_t identity, Host& host,
                               RadioClient& client)
    : Di1(identity, &air), Radio(Di1, host, client) {}

WorldController* VirtualWorld::AddController(ControllerServices services, std::uint32_t identity) {
  auto added = std::make_unique<WorldController>(air_, identity, services);
  // A controller that does not start is destroyed with its DI-1 when `added` goes out of scope, so
  // it never joins the stepped list and the caller gets null.
  if (added->Controller.ControllerInit() != StartResult::kStarted) return nullptr;
  controllers_.push_back(std::move(added));
  return controllers_.back().get();
}

void VirtualWorld::RemoveController(const Controller& controller) {
  // Matches by object address, so only the entry holding that very controller is erased, and its
  // DI-1 goes with it.
  std::erase_if(controllers_, [&](const std::unique_ptr<WorldController>& entry) {
    return &entry->Controller == &controller;
  });
}

WorldRadioLink& VirtualWorld::AddRadioLink(std::uint32_t identity, Host& host,
                                           RadioClient& client) {
  links_.push_back(std::make_unique<WorldRadioLink>(air_, identity, host, client));
  return *links_.back();
}

SimulatedProduct& VirtualWorld::AddProduct(const ProductDescription& spec) {
  products_.push_back(MakeSimulatedProduct(air_, spec));
  return *products_.back();
}

SimulatedProduct* VirtualWorld::FindProduct(std::uint32_t address) {
  for (const auto& product : products_) {
    if (product->Address() == address) return product.get();
  }
  return nullptr;
}

nlohmann::json VirtualWorld::ProductStates() const {
  nlohmann::json states = nlohmann::json::array();
  for (const auto& product : products_) {
    nlohmann::json state = nlohmann::json::object();
    product->DescribeState(state);
    states.push_back(std::move(state));
  }
  return states;
}

void VirtualWorld::Step() {
  air_.Advance(clock_.TimeBase());
  for (const auto& product : products_) product->Advance(Now());
  for (const auto& entry : controllers_) entry->Controller.MainLoopPass();
  for (const auto& entry : links_) entry->Radio.Pass();
}

void VirtualWorld::RunMs(std::uint64_t ms) {
  // Steps are whole passes, so the clock can pass `end`: at 391/156 ms a pass, three steps reach
  // about 7.5 ms, so RunMs(10) takes four.
  const std::uint64_t end = Now() + ms;
  while (Now() < end) Step();
}

}  // namespace zk
