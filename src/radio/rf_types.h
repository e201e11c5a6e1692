#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zk {

inline constexpr int MAXIMUM_NUMBER_OF_RF_COMMANDS = 10;
inline constexpr std::size_t kRfReceiveEntries = 10;
inline constexpr std::size_t kRfConstantUpdates = 20;
inline constexpr std::size_t kRfConstantUpdateData = 12;
inline constexpr std::size_t kRfMaxRoutes = 17;
inline constexpr std::size_t kRfRepeaterPlaces = 4;
inline constexpr std::size_t kRfMaxPayload = 128;  // one radio packet
inline constexpr std::size_t kRfMaxData = 64;      // command or reply data
inline constexpr std::size_t kRfDirectCommandData = 99;
inline constexpr std::size_t kRfDirectReplyData = 98;
inline constexpr std::uint32_t kRfBroadcastAddress = 0xFFFFFFFF;
inline constexpr std::uint8_t ControllerChannel = 11;

// Which record a command's reply and route memory belong to.
enum RfTargetKind : std::uint8_t {
  kRfLocomotive = 1,
  kRfPowerSupply = 2,
  kRfHandController = 3,
  kRfAccessory = 4,
  kRfCommandStation = 6,
};

// Kinds whose target record carries a last good route and a route rotation.
inline bool RfKindKeepsRoutes(std::uint8_t kind) {
  return kind == kRfLocomotive || kind == kRfPowerSupply || kind == kRfCommandStation;
}

// The packet UsbReadData assembled; consumed at once by the engine's parser.
struct RfReceivedPacket {
  std::uint32_t source = 0;
  std::uint8_t sequence = 0;
  std::array<std::uint8_t, kRfMaxPayload> payload{};
  std::uint8_t length = 0;  // 0 = nothing received
};

struct RfCommandSlot {
  std::uint8_t active = 0;
  std::uint8_t fastNext = 0;
  std::uint32_t address = 0;
  std::uint32_t firstHop = 0;
  std::uint8_t command = 0;
  std::array<std::uint8_t, kRfMaxData> data{};
  std::uint8_t length = 0;
  std::uint8_t sequence = 0;
  std::uint8_t kind = 0;
  std::uint8_t productIndex = 0;
  std::uint8_t replyType = 0;
  std::array<std::uint8_t, kRfMaxData> replyData{};
  std::uint8_t replyLength = 0;
  std::uint8_t triesLeft = 0;
  std::uint8_t alternate = 0;
  std::uint8_t preferredRoute = 0;
  std::uint8_t currentRoute = 0;
  std::uint8_t newerCount = 0;
  std::uint8_t group = 0;
  std::uint8_t key = 0;
};

// A command another device sent to this controller (receive type 2).
struct RfIncomingCommand {
  std::uint32_t address = 0;
  std::uint8_t command = 0;
  std::uint8_t sequence = 0;
  std::uint8_t type = 0;
  std::array<std::uint8_t, kRfMaxData> data{};
  std::uint8_t length = 0;
};

// The two route bytes the engine keeps in a target record; a null member
// means the record has no such byte.
struct RfRouteBytes {
  std::uint8_t* lastGoodRoute = nullptr;
  std::uint8_t* rotation = nullptr;
};

}  // namespace zk
