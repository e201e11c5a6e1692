#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "controller/controller.h"
#include "core/host.h"
#include "core/soft_timers.h"
#include "radio/hid_transport.h"
#include "radio/radio_client.h"
#include "radio/radio_link.h"
#include "virtual/product_description.h"
#include "virtual/simulated_product.h"
#include "virtual/virtual_air.h"
#include "virtual/virtual_di1.h"

namespace zk {

// A controller's radio without the rest of the controller: the DI-1
// interface and the RF engine on their own timers and clock, run as the main
// loop runs them in normal mode. For looking at the engine on its own.
class BareRadioLink {
 public:
  BareRadioLink(HidTransport& transport, Host& host, RadioClient& client);
  BareRadioLink(const BareRadioLink&) = delete;
  BareRadioLink& operator=(const BareRadioLink&) = delete;

  // The radio's share of one main-loop pass.
  void Pass();

  SoftTimers Timers;
  ControllerClock Clock;
  RadioLink Link;
};

// A whole controller in the world, with the virtual DI-1 it holds.
struct WorldController {
  WorldController(VirtualAir& air, std::uint32_t identity, ControllerServices services);
  VirtualDi1 Di1;
  zk::Controller Controller;
};

// A bare radio link in the world, on a virtual DI-1 of its own.
struct WorldRadioLink {
  WorldRadioLink(VirtualAir& air, std::uint32_t identity, Host& host, RadioClient& client);
  VirtualDi1 Di1;
  BareRadioLink Radio;
};

// One air with everything on it, on one clock. A step is one main-loop
// pass: the clock moves on by the pass's 391/156 ms, the air delivers what
// is due by then, every product advances, and every controller and radio
// link runs its pass. Stepping pass by pass keeps the controllers' view as
// it is with a real DI-1 that a product answers at once: a command sent in
// one pass has its answer read two passes later, and each pass reads at most
// one packet. The window's 10 ms tick is four steps.
class VirtualWorld {
 public:
  explicit VirtualWorld(std::uint64_t seed = 1) : air_(seed) {}
  VirtualWorld(const VirtualWorld&) = delete;
  VirtualWorld& operator=(const VirtualWorld&) = delete;

  VirtualAir& Air() { return air_; }
  std::uint64_t Now() const { return clock_.Milliseconds(); }

  // Builds and starts a controller whose HID transport is a new virtual DI-1
  // of `identity` on this air (the transport named in `services` is not
  // used). Null when it refused to start: another instance holds its data
  // folder. The services must outlive the world or the removal.
  WorldController* AddController(ControllerServices services, std::uint32_t identity);
  // Takes the controller and its DI-1 off the air without an orderly stop.
  void RemoveController(const Controller& controller);
  // `host` and `client` must outlive the world.
  WorldRadioLink& AddRadioLink(std::uint32_t identity, Host& host, RadioClient& client);
  // A product of type P, built as P(air, args...), owned and advanced by the world.
  template <class P, class... Args>
  P& AddProduct(Args&&... args) {
    auto product = std::make_unique<P>(air_, std::forward<Args>(args)...);
    P& added = *product;
    products_.push_back(std::move(product));
    return added;
  }
  // The product a layout's spec describes (`MakeSimulatedProduct`).
  SimulatedProduct& AddProduct(const ProductDescription& spec);
  // The product with this address; null when none has it.
  SimulatedProduct* FindProduct(std::uint32_t address);
  // Every product's DescribeState, in the order they were added.
  nlohmann::json ProductStates() const;

  void Step();
  // Steps until the clock has moved on by at least `ms`.
  void RunMs(std::uint64_t ms);

 private:
  // Declared first, so everything on the air is gone before it.
  VirtualAir air_;
  ControllerClock clock_;
  std::vector<std::unique_ptr<SimulatedProduct>> products_;
  std::vector<std::unique_ptr<WorldController>> controllers_;
  std::vector<std::unique_ptr<WorldRadioLink>> links_;
};

}  // namespace zk
