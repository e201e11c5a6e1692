#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "virtual/product_description.h"
#include "virtual/simulated_control.h"
#include "virtual/simulated_device.h"

namespace zk {

// A DCC command station (kind 6) with the DCC locomotives on its track. The
// station itself is taken under control like a power supply: PINGs report its
// faults and readings, SET_DATA switches its output, and its name, picture
// (item 1) and password are changed and stored as a device's. Its locomotives are
// driven with commands 46-53 from any controller: each locomotive keeps the
// controller and handle its last take control gave, and a command with
// another handle is refused as bad data, never as "not the controller",
// which would cost the sender the whole station.
class SimulatedDccStation : public SimulatedDevice {
 public:
  static constexpr std::uint8_t kKind = 6;
  static constexpr std::size_t kMaxLink = 9;

  static constexpr std::array<DeviceSetting, 1> kFaults{{{"faultWord", 0xFFFF}}};
  static constexpr std::array<DeviceSetting, 2> kReadings{{{"percent", 255}, {"level", 255}}};
  // The first fault or reading of `spec` a station does not have or whose
  // value is out of range; empty when all fit.
  static std::string RefusedSetting(const ProductDescription& spec);

  // One DCC locomotive on the track.
  struct Locomotive {
    std::uint16_t address = 0;
    std::string name;
    std::uint32_t controller = SimulatedControl::kNobody;
    // Where its take control came from: the controller, or a repeater.
    std::uint32_t via = SimulatedControl::kNobody;
    std::uint8_t handle = 0;
    bool holdsState = false;
    std::uint16_t speed = 0;
    std::uint8_t direction = 1;
    std::uint16_t functions = 0;
    // The lead's DCC address while linked, else 0.
    std::uint16_t lead = 0;
  };

  SimulatedDccStation(VirtualAir& air, const ProductDescription& spec);

  // Power cycle: no controller, output off, every locomotive stopped and
  // free, and the settings last stored back.
  void Restart();

  bool OutputOn() const { return outputOn_; }
  const Locomotive* Find(std::uint16_t address) const;
  const std::vector<Locomotive>& Locomotives() const { return locomotives_; }

  void DescribeState(nlohmann::json& state) const override;

 protected:
  bool SetOwnStatus(std::string_view field, std::int64_t value) override {
    return SetSpecStatus(spec_, field, value, &RefusedSetting);
  }
  void Restarted() override { Restart(); }
  void KeepSettings() override { savedPicture_ = picture_; }
  void RestoreSettings() override { picture_ = savedPicture_; }
  // Its track output must be off for a software update.
  std::optional<std::uint8_t> UpdateRefusal() const override;

 private:
  Locomotive* OnTrack(std::uint16_t address);
  // The locomotive a DCC command names, when the handle is the one it gave.
  Locomotive* Driven(const ProductCommand& command, ProductReply& reply);

  void Ping(const ProductCommand& command, ProductReply& reply);
  void TakeControl(const ProductCommand& command, ProductReply& reply);
  void GetConfiguration(const ProductCommand& command, ProductReply& reply);
  void SetConfiguration(const ProductCommand& command, ProductReply& reply);
  void SaveConfiguration(const ProductCommand& command, ProductReply& reply);
  void SetData(const ProductCommand& command, ProductReply& reply);
  void GetData(const ProductCommand& command, ProductReply& reply);
  void ReadLink(const ProductCommand& command, ProductReply& reply);
  void TakeLocomotive(const ProductCommand& command, ProductReply& reply);
  void DissolveLink(const ProductCommand& command, ProductReply& reply);
  void FullState(const ProductCommand& command, ProductReply& reply);
  void Speed(const ProductCommand& command, ProductReply& reply);
  void Direction(const ProductCommand& command, ProductReply& reply);
  void Functions(const ProductCommand& command, ProductReply& reply);

  std::vector<std::uint16_t> LinkOf(const Locomotive& locomotive) const;
  std::int64_t Setting(const std::map<std::string, std::int64_t>& given, const char* name) const;

  std::string picture_;
  std::string savedPicture_;
  bool outputOn_ = false;
  std::uint8_t locomotiveHandles_ = 0;
  std::vector<Locomotive> locomotives_;
};

}  // namespace zk
