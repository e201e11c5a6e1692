#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "virtual/simulated_device.h"

namespace zk {

// An accessory module or turnout controller (kind 4: XT-1, XT-1S, XT-1b,
// XT-2S, WY-1) with four outputs. An output that is switched moves for the
// activation time, reported as position 0, then rests in position 1 (bit
// clear) or 2 (bit set). The sound models (XT-1S, XT-2S) also keep a master
// volume.
class SimulatedAccessory : public SimulatedDevice {
 public:
  static constexpr std::uint8_t kKind = 4;
  static constexpr std::size_t kOutputs = 4;
  static constexpr std::size_t kOutputName = 12;
  static constexpr std::array<DeviceSetting, 1> kFaults{{{"faultWord", 0xFFFF}}};
  static constexpr std::array<DeviceSetting, 1> kReadings{{{"activationTime", 8000}}};
  static std::string RefusedSetting(const ProductDescription& spec) {
    return RefusedDeviceSetting(spec, kFaults, kReadings);
  }

  SimulatedAccessory(VirtualAir& air, const ProductDescription& spec);

  // Power cycle: the module forgets its controller and its unsaved settings,
  // and its outputs rest at 0.
  void Restart();

  std::uint8_t Outputs() const { return outputs_; }
  // Two bits per output, output 1 lowest, as the PING reports them.
  std::uint8_t OutputStates() const;
  std::uint16_t ActivationTime() const { return settings_.activationTime; }

  void DescribeState(nlohmann::json& state) const override;
  // A new activation time applies at once, until the next power cycle brings
  // back the stored one.

 protected:
  bool SetOwnStatus(std::string_view field, std::int64_t value) override;
  void Restarted() override { Restart(); }

 private:
  void Ping(const ProductCommand& command, ProductReply& reply);
  void TakeControl(const ProductCommand& command, ProductReply& reply);
  void SetData(const ProductCommand& command, ProductReply& reply);
  void GetData(const ProductCommand& command, ProductReply& reply);
  void GetConfiguration(const ProductCommand& command, ProductReply& reply);
  void SetConfiguration(const ProductCommand& command, ProductReply& reply);
  void SaveConfiguration(const ProductCommand& command, ProductReply& reply);
  void KeepSettings() override { saved_ = settings_; }
  void RestoreSettings() override { settings_ = saved_; }

  void SetOutputs(std::uint8_t outputs);
  std::uint16_t FaultWord() const { return static_cast<std::uint16_t>(Fault("faultWord")); }

  bool sound_ = false;
  bool holdsState_ = false;
  std::uint8_t outputs_ = 0;  // bit n: output n + 1 switched
  std::array<std::uint64_t, kOutputs> movedAt_{};
  std::array<bool, kOutputs> moving_{};
  std::uint16_t outputWord_ = 0;  // the accessory screen's buttons
  // What the turnout and accessory pages set up.
  struct Settings {
    std::string picture;
    std::array<std::uint8_t, kOutputs> styles{};
    std::array<std::array<char, kOutputName>, kOutputs> names{};
    std::uint8_t turnoutType = 0;
    std::uint16_t options = 0;
    std::uint16_t activationTime = 2000;
    std::uint16_t powerUpTime = 500;
    std::uint8_t volume = 80;
  };
  Settings settings_;
  Settings saved_;
};

}  // namespace zk
