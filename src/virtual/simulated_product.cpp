/*
 * Base of every simulated product. It attaches itself to the VirtualAir on construction and
 * detaches on destruction. AirReceive first lets maintenance catch up and possibly silence the
 * product, then routes each packet by its first byte: a repeater forward to Forward, a command to
 * Execute, and anything else to Relay or ReplyReceived. Execute finds the handler row for the
 * command code, answers a retransmission from the answered_ memory without running the handler
 * again, and sends the reply through Answer. A repeater records each forward in forwarded_ so that
 * Relay can send the final product's answer back to the origin.
 */
#include "virtual/simulated_product.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"
#include "virtual/product_maintenance.h"

namespace zk {

void ProductReply::Ack(std::span<const std::uint8_t> data) {
  kind_ = Kind::Ack;
  // Data beyond kMaxData is dropped without notice.
  length_ = static_cast<std::uint8_t>(std::min(data.size(), kMaxData));
  std::copy_n(data.begin(), length_, data_.begin());
}

void ProductReply::Nak(std::uint8_t reason, std::span<const std::uint8_t> more) {
  kind_ = Kind::Nak;
  data_[0] = reason;
  // The reason takes byte 0, so the extra bytes are capped at kMaxData - 1.
  const std::size_t extra = std::min(more.size(), kMaxData - 1);
  std::copy_n(more.begin(), extra, data_.begin() + 1);
  length_ = static_cast<std::uint8_t>(1 + extra);
}

SimulatedProduct::SimulatedProduct(VirtualAir& air, std::uint32_t address, std::uint8_t channel)
    : air_(air), address_(address), channel_(channel) {
  // Paired with Detach in the destructor.
  air_.Attach(*this);
}

SimulatedProduct::SimulatedProduct(VirtualAir& air, const ProductDescription& spec)
    : SimulatedProduct(air, spec.address) {
  layoutName_ = spec.name;
  layoutPassword_ = spec.password;
  // Only this constructor creates maintenance. Products built from an address alone skip every
  // maintenance step, and PressReset returns false for them.
  maintenance_ = std::make_unique<ProductMaintenance>(*this, spec);
}

SimulatedProduct::~SimulatedProduct() {
  air_.Detach(*this);
}

namespace {

// What a product refuses while it stores, and the busy poll.
bool RefusedWhileBusy(std::uint8_t code) {
  // Asked only while the layout holds the product busy through SetStatus("busy").
  switch (code) {
    case COMMAND_TAKE_CONTROL:
    case COMMAND_DCC_TAKE_CONTROL:
    case COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE:
    case COMMAND_FILE_IO_WRITE_FILE_START:
    case COMMAND_FILE_IO_WRITE_FILE_PARTIAL:
    case COMMAND_FILE_IO_DELETE_FILE:
    case COMMAND_FILE_IO_CHECK_IF_BUSY:
      return true;
    default:
      return false;
  }
}

}  // namespace

void SimulatedProduct::DescribeState(nlohmann::json& state) const {
  state["address"] = address_;
  state["busy"] = heldBusy_;
  if (maintenance_) maintenance_->Describe(state, Now());
}

void SimulatedProduct::PowerCycle() {
  // With the memory of answers cleared, a retransmission after the power cycle runs its handler
  // again.
  answered_ = {};
  forwarded_ = {};
  channel_ = ProductMaintenance::kHomeChannel;
  if (maintenance_) maintenance_->Restart();
  Restarted();
}

bool SimulatedProduct::PressReset() {
  if (!maintenance_) return false;
  PowerCycle();
  maintenance_->OpenResetWindow(Now());
  return true;
}

void SimulatedProduct::Advance(std::uint64_t nowMs) {
  if (maintenance_) maintenance_->Advance(nowMs);
}

bool SimulatedProduct::SetStatus(std::string_view field, std::int64_t value) {
  // "busy" is handled here and takes only 0 or 1; any other field goes to the product.
  if (field != "busy") return SetOwnStatus(field, value);
  if (value != 0 && value != 1) return false;
  heldBusy_ = value == 1;
  return true;
}

bool SimulatedProduct::SetSpecStatus(ProductDescription& spec, std::string_view field,
                                     std::int64_t value,
                                     std::string (*refused)(const ProductDescription&)) {
  // The field is "group.name": "readings.level" gives group "readings" and name "level".
  const std::size_t dot = field.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view group = field.substr(0, dot);
  const std::string name(field.substr(dot + 1));
  // A copy is changed and tested, so a refused value leaves `spec` as it was.
  ProductDescription changed = spec;
  if (group == "faults") {
    changed.faults[name] = value;
  } else if (group == "readings") {
    changed.readings[name] = value;
  } else {
    return false;
  }
  if (!refused(changed).empty()) return false;
  spec = std::move(changed);
  return true;
}

void SimulatedProduct::Handle(std::uint8_t code, std::size_t minimumData, Handler handler) {
  // A later registration for the same code replaces the earlier one.
  rows_[code] = {minimumData, std::move(handler)};
}

void SimulatedProduct::Transmit(std::uint32_t destination, std::uint8_t sequence,
                                std::span<const std::uint8_t> payload) {
  AirPacket packet;
  packet.source = address_;
  packet.destination = destination;
  packet.sequence = sequence;
  packet.channel = channel_;
  // The payload is cut to kRfMaxPayload and sent on the current channel, unlike Answer.
  packet.length = static_cast<std::uint8_t>(std::min(payload.size(), kRfMaxPayload));
  std::copy_n(payload.begin(), packet.length, packet.payload.begin());
  air_.Transmit(*this, packet);
}

void SimulatedProduct::AirReceive(const AirPacket& packet) {
  if (maintenance_) {
    // What fell due since the last step comes first: the product may be
    // back from programming or back home.
    maintenance_->Advance(Now());
    if (maintenance_->Silent()) return;
    maintenance_->Heard(packet.destination, Now());
  }
  Heard(packet);
  // An empty packet has still been heard, but it carries nothing to route.
  if (packet.length == 0) return;
  if (repeater_ && packet.payload[0] == COMMAND_REPEATER_FORWARD_DATA) {
    Forward(packet);
  } else if (packet.payload[0] >= COMMAND_TO_CONTROLLING_DEVICE) {
    Execute(packet);
  } else if (packet.length >= 2 && !(repeater_ && Relay(packet))) {
    ReplyReceived(packet);
  }
}

// Onward with the origin's sequence number, so the final product sees the
// origin's retransmissions as repeats of one command.
void SimulatedProduct::Forward(const AirPacket& packet) {
  const std::span<const std::uint8_t> payload = std::span(packet.payload).first(packet.length);
  const std::optional<RfForwarded> wrapped = ReadForwarded(payload.subspan(1));
  // Malformed wraps, wraps for this product itself and broadcasts are dropped.
  if (!wrapped || wrapped->finalAddress == address_ ||
      wrapped->finalAddress == kRfBroadcastAddress) {
    return;
  }
  std::array<std::uint8_t, kRfMaxPayload> onward{};
  std::size_t length = 0;
  std::uint32_t nextHop = wrapped->finalAddress;
  if (wrapped->secondRepeater != 0) {
    // [16][0][final][command][data]: the second repeater forwards it on.
    nextHop = wrapped->secondRepeater;
    onward[length++] = COMMAND_REPEATER_FORWARD_DATA;
    onward[length++] = 0;
    // The final address goes least significant byte first.
    for (int i = 0; i < 4; ++i) {
      onward[length++] = static_cast<std::uint8_t>(wrapped->finalAddress >> (8 * i));
    }
  }
  onward[length++] = wrapped->command;
  // The data is cut to whatever room the onward payload has left.
  const std::size_t data = std::min(wrapped->data.size(), onward.size() - length);
  std::copy_n(wrapped->data.begin(), data, onward.begin() + static_cast<std::ptrdiff_t>(length));
  length += data;

  Forwarded* place = &forwarded_[0];
  // The first free or expired slot is taken; otherwise the oldest one is reused.
  for (Forwarded& entry : forwarded_) {
    if (!entry.used || Now() - entry.at > kForwardWindowMs) {
      place = &entry;
      break;
    }
    if (entry.at < place->at) place = &entry;
  }
  *place = {true, packet.source, packet.sequence, nextHop, wrapped->command, Now()};
  Transmit(nextHop, packet.sequence, std::span(onward).first(length));
}

// The entry stays until it expires, so a repeated answer is relayed again.
bool SimulatedProduct::Relay(const AirPacket& packet) {
  for (const Forwarded& entry : forwarded_) {
    // An answer matches when it comes from the hop forwarded to, with the same sequence and
    // command code.
    if (entry.used && entry.nextHop == packet.source && entry.sequence == packet.sequence &&
        entry.code == packet.payload[1] && Now() - entry.at <= kForwardWindowMs) {
      // Relayed unchanged to the origin.
      Transmit(entry.origin, entry.sequence, std::span(packet.payload).first(packet.length));
      return true;
    }
  }
  return false;
}

void SimulatedProduct::Execute(const AirPacket& packet) {
  ++counters_.commands;
  if (Answered* repeat = FindRepeat(packet)) {
    ++counters_.repeats;
    // The refreshed time extends the repeat window for further retransmissions.
    repeat->at = Now();
    Answer(packet, repeat->reply);
    return;
  }
  const std::uint8_t code = packet.payload[0];
  const Row& row = rows_[code];
  // At least 1, because AirReceive returns on an empty packet.
  const std::size_t dataLength = packet.length - 1u;
  // Unknown or short commands get no answer and are not remembered, so a retransmission is tried
  // afresh.
  if (!row.handler || dataLength < row.minimumData) {
    ++counters_.unhandled;
    return;
  }
  const ProductCommand command{packet.source, packet.sequence, code,
                               std::span(packet.payload).subspan(1, dataLength)};
  ProductReply reply;
  // The busy NAK is remembered like any other reply.
  if (heldBusy_ && RefusedWhileBusy(code)) {
    reply.Nak(kNakStorageBusy);
  } else {
    row.handler(command, reply);
  }
  // Even an empty reply is remembered, so its repeats stay silent too.
  Remember(packet, reply);
  Answer(packet, reply);
}

SimulatedProduct::Answered* SimulatedProduct::FindRepeat(const AirPacket& packet) {
  for (Answered& entry : answered_) {
    if (entry.used && entry.source == packet.source && entry.sequence == packet.sequence &&
        entry.code == packet.payload[0] && Now() - entry.at <= kRepeatWindowMs) {
      return &entry;
    }
  }
  return nullptr;
}

// A free place, else the one answered longest ago.
void SimulatedProduct::Remember(const AirPacket& packet, const ProductReply& reply) {
  Answered* place = &answered_[0];
  for (Answered& entry : answered_) {
    if (!entry.used) {
      place = &entry;
      break;
    }
    if (entry.at < place->at) place = &entry;
  }
  *place = {true, packet.source, packet.sequence, packet.payload[0], Now(), reply};
}

// The answer goes out on the channel the command came in on, so a handler
// may move the product to another channel and still answer on the old one.
void SimulatedProduct::Answer(const AirPacket& command, const ProductReply& reply) {
  // An empty reply sends nothing.
  if (reply.Type() == ProductReply::Kind::None) return;
  AirPacket packet;
  packet.source = address_;
  packet.destination = command.source;
  packet.sequence = command.sequence;
  packet.channel = command.channel;
  packet.payload[0] =
      reply.Type() == ProductReply::Kind::Ack ? COMMAND_ACKNOWLEDGE_OK : COMMAND_ACKNOWLEDGE_FAIL;
  // The ACK or NAK names the command it answers in byte 1, and the reply data follows from byte 2.
  packet.payload[1] = command.payload[0];
  const std::span<const std::uint8_t> data = reply.Data();
  std::copy(data.begin(), data.end(), packet.payload.begin() + 2);
  packet.length = static_cast<std::uint8_t>(2 + data.size());
  air_.Transmit(*this, packet);
}

}  // namespace zk
