#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "radio/rf_types.h"
#include "virtual/product_description.h"
#include "virtual/virtual_air.h"

namespace zk {

class ProductMaintenance;

// A command as a product receives it: payload [code][data...].
struct ProductCommand {
  std::uint32_t source = 0;
  std::uint8_t sequence = 0;
  std::uint8_t code = 0;
  std::span<const std::uint8_t> data;
};

// What a handler answers: an ACK or a NAK with its data, or nothing at all.
class ProductReply {
 public:
  static constexpr std::size_t kMaxData = kRfMaxPayload - 2;
  enum class Kind : std::uint8_t { None, Nak, Ack };

  // Data beyond kMaxData is cut off: the reply must fit one packet.
  void Ack(std::span<const std::uint8_t> data = {});
  // A NAK's data starts with its reason code.
  void Nak(std::uint8_t reason, std::span<const std::uint8_t> more = {});

  Kind Type() const { return kind_; }
  std::span<const std::uint8_t> Data() const { return std::span(data_).first(length_); }

 private:
  Kind kind_ = Kind::None;
  std::uint8_t length_ = 0;
  std::array<std::uint8_t, kMaxData> data_{};
};

// The radio side every simulated product shares: it sits on the air with an
// address and a channel, hands each command to the handler its subclass
// registered for the code, and sends the handler's answer back to the sender
// with the sender's sequence number. A code without a handler gets no
// answer, as the controller itself does. A command heard again (the sender
// missed the answer and retransmits) gets the same answer again without the
// handler running twice, so a repeated write never applies twice.
//
// A product built from a layout's description also has the maintenance
// side every kind shares (ProductMaintenance): information pages, files,
// software update, channels, search and password reset.
class SimulatedProduct : public AirRadio {
 public:
  using Handler = std::function<void(const ProductCommand&, ProductReply&)>;

  // How long an answered command is remembered; the controller's direct-mode
  // retransmissions come every 150 ms, its normal ones every 50 ms.
  static constexpr std::uint64_t kRepeatWindowMs = 2000;
  static constexpr std::size_t kRememberedCommands = 16;

  SimulatedProduct(VirtualAir& air, std::uint32_t address,
                   std::uint8_t channel = ControllerChannel);
  SimulatedProduct(VirtualAir& air, const ProductDescription& spec);
  ~SimulatedProduct() override;
  SimulatedProduct(const SimulatedProduct&) = delete;
  SimulatedProduct& operator=(const SimulatedProduct&) = delete;

  std::uint32_t Address() const { return address_; }
  std::uint8_t Channel() const { return channel_; }
  void SetChannel(std::uint8_t channel) { channel_ = channel; }

  // The repeater role (capability bit 0): command 16 is passed on towards
  // its final address and the answer relayed back, never answered itself.
  void SetRepeater(bool on) { repeater_ = on; }
  bool Repeater() const { return repeater_; }
  // How long a forwarded command waits for its answer.
  static constexpr std::uint64_t kForwardWindowMs = 200;

  // A script sets a fault or reading by its layout name, "faults.NAME" or
  // "readings.NAME", or holds the product busy with "busy" 1 until "busy" 0;
  // false when the product has no such field or the value is out of its
  // range.
  bool SetStatus(std::string_view field, std::int64_t value);
  // Held busy, the product refuses what would start work as a product does
  // while it stores: take control, software-update control and the file
  // writes and deletes with NAK [7], and every busy poll with NAK [7] too.
  // The hold outlasts a power cycle; only the script lets go.
  bool HeldBusy() const { return heldBusy_; }
  // Power off and on: the product starts again with no controller, on its
  // home channel, remembering no command it answered.
  void PowerCycle();
  // Power off and on with the reset button held: the password-reset window
  // opens. False for a product without the maintenance side.
  bool PressReset();

  // The world calls this once per step with its clock, for what a product
  // does on its own; an override calls this one.
  virtual void Advance(std::uint64_t nowMs);

  // Null for a product not built from a layout's description.
  const ProductMaintenance* Maintenance() const { return maintenance_.get(); }

  // AirRadio.
  std::uint32_t AirAddress() const final { return address_; }
  std::uint8_t AirChannel() const final { return channel_; }
  void AirReceive(const AirPacket& packet) final;

  // What the product is doing now, for tests and the layout-state file: the
  // base writes its address; a product built from a layout's ProductDescription adds
  // kind, model and name, and each kind its own state.
  virtual void DescribeState(nlohmann::json& state) const;

  struct Counters {
    std::uint64_t commands = 0;   // every command heard, repeats included
    std::uint64_t repeats = 0;    // answered again from memory
    std::uint64_t unhandled = 0;  // no handler, or shorter than its minimum
  };
  const Counters& Stats() const { return counters_; }

 protected:
  // Commands with fewer data bytes than `minimumData` get no answer, so a
  // handler reads its fixed fields without checking.
  void Handle(std::uint8_t code, std::size_t minimumData, Handler handler);
  // Sends a packet of the product's own on its channel.
  void Transmit(std::uint32_t destination, std::uint8_t sequence,
                std::span<const std::uint8_t> payload);
  std::uint64_t Now() const { return air_.Now(); }

  // SetStatus on the faults and readings of `spec`, the change kept only when
  // `refused` finds nothing wrong with the result.
  static bool SetSpecStatus(ProductDescription& spec, std::string_view field, std::int64_t value,
                            std::string (*refused)(const ProductDescription&));

  // The kind's faults and readings for SetStatus.
  virtual bool SetOwnStatus(std::string_view /*field*/, std::int64_t /*value*/) { return false; }

  // What the maintenance side asks of the kind. The defaults serve a kind
  // whose name and password never change from what the layout gave.
  virtual std::string CurrentName() const { return layoutName_; }
  virtual std::string CurrentPassword() const { return layoutPassword_; }
  // A password reset: the kind keeps the empty password over a restart.
  virtual void ClearPassword() { layoutPassword_.clear(); }
  // Why the software update cannot take the product now (a NAK reason).
  virtual std::optional<std::uint8_t> UpdateRefusal() const { return std::nullopt; }
  // The kind's own part of a power cycle.
  virtual void Restarted() {}

  // Every packet for this product, before anything is done with it.
  virtual void Heard(const AirPacket& /*packet*/) {}
  // An answer to a command this product sent.
  virtual void ReplyReceived(const AirPacket& /*packet*/) {}

 private:
  friend class ProductMaintenance;

  struct Row {
    std::size_t minimumData = 0;
    Handler handler;
  };
  struct Answered {
    bool used = false;
    std::uint32_t source = 0;
    std::uint8_t sequence = 0;
    std::uint8_t code = 0;
    std::uint64_t at = 0;
    ProductReply reply;
  };

  // A command passed on, remembered until its answer is relayed or it expires.
  struct Forwarded {
    bool used = false;
    std::uint32_t origin = 0;
    std::uint8_t sequence = 0;  // the origin's, reused onward
    std::uint32_t nextHop = 0;
    std::uint8_t code = 0;
    std::uint64_t at = 0;
  };
  static constexpr std::size_t kForwardedCommands = 8;

  void Forward(const AirPacket& packet);
  // True when the reply answered a forwarded command and went back.
  bool Relay(const AirPacket& packet);
  void Execute(const AirPacket& packet);
  Answered* FindRepeat(const AirPacket& packet);
  void Remember(const AirPacket& packet, const ProductReply& reply);
  void Answer(const AirPacket& packet, const ProductReply& reply);

  VirtualAir& air_;
  std::uint32_t address_;
  std::uint8_t channel_;
  std::array<Row, 256> rows_{};
  std::array<Answered, kRememberedCommands> answered_{};
  Counters counters_{};
  bool repeater_ = false;
  bool heldBusy_ = false;
  std::array<Forwarded, kForwardedCommands> forwarded_{};
  std::string layoutName_;
  std::string layoutPassword_;
  std::unique_ptr<ProductMaintenance> maintenance_;
};

}  // namespace zk
