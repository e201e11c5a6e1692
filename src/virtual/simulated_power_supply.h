#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "virtual/simulated_device.h"

namespace zk {

// A layout power supply of the EBX series (kind 2): taken under control with
// its password, its output switched on and off, and its fault byte and two
// readings reported to the PING. While the output is off both readings are 0.
class SimulatedPowerSupply : public SimulatedDevice {
 public:
  static constexpr std::uint8_t kKind = 2;
  static constexpr std::array<DeviceSetting, 1> kFaults{{{"faultWord", 0xFF}}};
  // The readings while the output is on.
  static constexpr std::array<DeviceSetting, 2> kReadings{{{"percent", 100}, {"level", 255}}};
  static std::string RefusedSetting(const ProductDescription& spec) {
    return RefusedDeviceSetting(spec, kFaults, kReadings);
  }

  SimulatedPowerSupply(VirtualAir& air, const ProductDescription& spec);

  // Power cycle: the supply forgets its controller and its unsaved settings,
  // and its output is off.
  void Restart();

  bool OutputOn() const { return outputOn_; }
  std::uint8_t PercentReading() const;
  std::uint8_t LevelReading() const;

  void DescribeState(nlohmann::json& state) const override;

 protected:
  bool SetOwnStatus(std::string_view field, std::int64_t value) override {
    return SetSpecStatus(spec_, field, value, &RefusedSetting);
  }
  void Restarted() override { Restart(); }
  // Its output must be off for a software update.
  std::optional<std::uint8_t> UpdateRefusal() const override;

 private:
  void Ping(const ProductCommand& command, ProductReply& reply);
  void TakeControl(const ProductCommand& command, ProductReply& reply);
  void SetData(const ProductCommand& command, ProductReply& reply);
  void GetData(const ProductCommand& command, ProductReply& reply);
  void GetConfiguration(const ProductCommand& command, ProductReply& reply);
  void SetConfiguration(const ProductCommand& command, ProductReply& reply);
  void SaveConfiguration(const ProductCommand& command, ProductReply& reply);
  void KeepSettings() override { savedOption_ = option_; }
  void RestoreSettings() override { option_ = savedOption_; }

  bool ebx75_ = false;
  bool outputOn_ = false;
  bool flag2_ = false;  // the second output flag: stored and echoed
  std::uint8_t option_ = 0;
  std::uint8_t savedOption_ = 0;
};

}  // namespace zk
