#include "virtual/virtual_world.h"

#include <algorithm>

namespace zk {

namespace {

ControllerServices WithTransport(ControllerServices services, HidTransport& transport) {
  services.hidTransport = &transport;
  return services;
}

}  // namespace

BareRadioLink::BareRadioLink(HidTransport& transport, Host& host, RadioClient& client)
    : link(transport, host, client, timers) {
  timers.Reset();
  link.Start();
}

void BareRadioLink::Pass() {
  timers.Advance(clock.TimeBase());
  link.usb.UsbReadData(clock.Milliseconds());
  link.engine.RfConstantUpdatePoll();
  link.engine.RfEnginePoll();
}

WorldController::WorldController(VirtualAir& air, std::uint32_t identity,
                                 ControllerServices services)
    : di1(identity, &air), controller(WithTransport(services, di1)) {}

WorldRadioLink::WorldRadioLink(VirtualAir& air, std::uint32_t identity, Host& host,
                               RadioClient& client)
    : di1(identity, &air), radio(di1, host, client) {}

WorldController* VirtualWorld::AddController(ControllerServices services, std::uint32_t identity) {
  auto added = std::make_unique<WorldController>(air_, identity, services);
  if (!added->controller.ControllerInit()) return nullptr;
  controllers_.push_back(std::move(added));
  return controllers_.back().get();
}

void VirtualWorld::RemoveController(const Controller& controller) {
  std::erase_if(controllers_, [&](const std::unique_ptr<WorldController>& entry) {
    return &entry->controller == &controller;
  });
}

WorldRadioLink& VirtualWorld::AddRadioLink(std::uint32_t identity, Host& host,
                                           RadioClient& client) {
  links_.push_back(std::make_unique<WorldRadioLink>(air_, identity, host, client));
  return *links_.back();
}

void VirtualWorld::Step() {
  air_.Advance(clock_.TimeBase());
  for (const auto& product : products_) product->Advance(Now());
  for (const auto& entry : controllers_) entry->controller.MainLoopPass();
  for (const auto& entry : links_) entry->radio.Pass();
}

void VirtualWorld::RunMs(std::uint64_t ms) {
  const std::uint64_t end = Now() + ms;
  while (Now() < end) Step();
}

}  // namespace zk
