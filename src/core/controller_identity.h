#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zk {

// "ZK-2 Hardware Description": the controller's identity.
struct HardwareDescription {
  static constexpr std::size_t kBytes = 20;
  std::uint32_t address = 4;
  std::array<char, 10> serial{'P', 'C'};
  std::array<char, 5> hardwareVersion{'1', '.', '0', '0'};

  // From the file's first 20 data bytes; texts are cut at their fields.
  void Parse(const std::array<std::uint8_t, kBytes>& bytes);
  void Set(std::uint32_t newAddress, const char* newSerial, const char* newVersion);
};

// The controller's own product record, given to other controllers that ask.
struct OwnProductInfo {
  static constexpr std::size_t kRecordBytes = 116;
  static constexpr std::uint8_t kKindController = 3;
  std::array<std::uint8_t, kRecordBytes> record{};
  std::array<char, 13> softwarePart{};
  std::array<char, 6> softwareVersion{};
  std::array<char, 15> serial{};
  std::array<char, 5> hardwareVersion{};
};

inline constexpr const char* kSoftwarePart = "PR2392";
inline constexpr const char* kSoftwareVersion = "2.54";
inline constexpr const char* kModelName = "VA-2RA";

}  // namespace zk
