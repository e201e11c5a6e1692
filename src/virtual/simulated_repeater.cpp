/*
 * Builds a repeater from a layout's description: it switches on the base's repeater role, so
 * command 16 is forwarded rather than answered, and registers three handlers that share one
 * SimulatedControl. Take control grants control and answers with the previous controller, the
 * handle and two fixed bytes. Ping answers only while the control accepts the sender. A
 * configuration request echoes its item byte. DescribeState adds kind, model, name and the current
 * controller to the base's state.
 */
#include "virtual/simulated_repeater.h"

#include <array>
#include <nlohmann/json.hpp>

#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

constexpr std::uint8_t kItemScreenFile = 100;

}  // namespace

SimulatedRepeater::SimulatedRepeater(VirtualAir& air, const ProductDescription& spec)
    : SimulatedProduct(air, spec), spec_(spec) {
  SetRepeater(true);
  Handle(COMMAND_TAKE_CONTROL, 4, [this](const ProductCommand& command, ProductReply& reply) {
    const SimulatedControl::Grant grant =
        control_.Take(RfDataReader(command.data).U32(0), Now(), command.source);
    RfCommandData data;
    // The minimum of 4 data bytes registered above makes the U32 at offset 0 safe to read.
    data.U32(grant.previous).U8(grant.handle).U8(1).U8(0);
    reply.Ack(data.Bytes());
  });
  // No faults, no outputs.
  Handle(COMMAND_PING, 0, [this](const ProductCommand& command, ProductReply& reply) {
    if (!control_.Ping(command.source, Now())) {
      reply.Nak(kNakFailReset);
      return;
    }
    reply.Ack(std::array<std::uint8_t, 3>{});
  });
  // Item 100, the accessory screen file, names none; other items are empty.
  Handle(COMMAND_GET_CONFIGURATION, 1, [](const ProductCommand& command, ProductReply& reply) {
    RfCommandData data;
    data.U8(command.data[0]);
    if (command.data[0] == kItemScreenFile) data.Text("", 0);
    reply.Ack(data.Bytes());
  });
}

void SimulatedRepeater::DescribeState(nlohmann::json& state) const {
  SimulatedProduct::DescribeState(state);
  state["kind"] = kKind;
  state["model"] = spec_.model;
  state["name"] = spec_.name;
  const std::uint32_t controller = control_.Controller(Now());
  // Written as JSON null while nobody holds control.
  state["controller"] =
      controller == SimulatedControl::kNobody ? nlohmann::json() : nlohmann::json(controller);
}

}  // namespace zk
