#pragma once

#include <cstdint>

namespace zk::di1 {

// Report types of the DI-1, first byte of every output report; the controller
// and the virtual DI-1 speak the same set.
constexpr std::uint8_t kSetChannel = 0x02;
constexpr std::uint8_t kSetAddress = 0x03;
constexpr std::uint8_t kTransmitContinuation = 0x04;
constexpr std::uint8_t kTransmit = 0x05;
constexpr std::uint8_t kReadReceived = 0x06;
constexpr std::uint8_t kReadMemory = 0x10;

}  // namespace zk::di1
