#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>

#include "virtual/product_description.h"
#include "virtual/simulated_control.h"
#include "virtual/simulated_product.h"

namespace zk {

// A fault or reading a layout may give a product, with its largest value.
struct DeviceSetting {
  const char* name;
  std::int64_t maximum;
};

// The first fault or reading of `spec` that is not among `faults` and
// `readings` or whose value is out of range, as "faults.<name>" or
// "readings.<name>"; empty when all fit.
std::string RefusedDeviceSetting(const ProductDescription& spec,
                                 std::span<const DeviceSetting> faults,
                                 std::span<const DeviceSetting> readings);

// What the layout's controllable devices (power supplies, accessory and
// turnout modules) share: the control handshake with their password, their
// file lists, and the store of their settings.
class SimulatedDevice : public SimulatedProduct {
 public:
  // The store runs through writing and verifying before it is done.
  static constexpr std::uint64_t kStoreWritingMs = 800;
  static constexpr std::uint64_t kStoreMs = 1600;

  SimulatedDevice(VirtualAir& air, const ProductDescription& spec);

  const ProductDescription& Spec() const { return spec_; }
  std::uint32_t Controller() const { return control_.Controller(Now()); }
  bool HasController() const { return control_.HasController(); }
  std::uint8_t ControlHandle() const { return control_.Handle(); }
  std::int64_t Fault(const char* name) const;

  void DescribeState(nlohmann::json& state) const override;

 protected:
  using Answer = void (SimulatedDevice::*)(const ProductCommand&, ProductReply&);
  // Registers a handler of this object for `code`.
  template <class D>
  void Answers(std::uint8_t code, std::size_t minimumData,
               void (D::*answer)(const ProductCommand&, ProductReply&)) {
    Handle(code, minimumData, [this, answer](const ProductCommand& command, ProductReply& reply) {
      (static_cast<D*>(this)->*answer)(command, reply);
    });
  }

  // The password in a take control's 13-byte field at data[4] is ours.
  bool PasswordMatches(const ProductCommand& command) const;
  // A new handle for the sender; the previous controller to name.
  SimulatedControl::Grant Take(const ProductCommand& command);
  // The same for the controller named at data[0..3], which a repeater may
  // have relayed: the sender's packets keep the contact too.
  SimulatedControl::Grant TakeNamed(const ProductCommand& command);
  // False when the handle at data[0] is refused; the reply then says why.
  bool Controlled(const ProductCommand& command, ProductReply& reply);
  bool PingFromController(const ProductCommand& command) {
    return control_.Ping(command.source, Now());
  }
  // Power cycle: no controller, and the settings last stored come back;
  // what was changed since is lost.
  void RestartDevice();
  // The kind's own settings, kept by a store and brought back by a restart.
  virtual void KeepSettings() {}
  virtual void RestoreSettings() {}

  // [item][n][the ids of the files of `type`].
  void FileList(std::uint8_t item, std::string_view type, ProductReply& reply) const;
  // COMMAND_SAVE_CONFIGURATION [h][0 store / 1 status]; `refuse` says the
  // store cannot run now (NAK [9]).
  void Save(const ProductCommand& command, ProductReply& reply, bool refuse);
  // Whether a store is under way; a take control meanwhile is refused.
  bool Storing() const;

  std::string CurrentName() const override { return name_; }
  std::string CurrentPassword() const override { return password_; }
  void ClearPassword() override;
  // A store under way refuses the software update as busy storing.
  std::optional<std::uint8_t> UpdateRefusal() const override;

  // What the layout gave, else `otherwise`.
  std::int64_t Reading(const char* name, std::int64_t otherwise) const;

  ProductDescription spec_;
  std::string name_;
  std::string password_;

 private:
  SimulatedControl control_;
  std::string savedName_;
  std::string savedPassword_;
  bool storeRunning_ = false;
  std::uint64_t storeStarted_ = 0;
};

}  // namespace zk
