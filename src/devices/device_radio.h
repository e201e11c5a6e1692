#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "radio/radio_link.h"
#include "radio/rf_command_set.h"

namespace zk {

// A reply to one of a device part's commands, read as every kind reads it:
// the data bytes the slot holds (no more than a reply carries) and whether
// the product acknowledged.
struct DeviceReply {
  explicit DeviceReply(const RfCommandSlot& command);

  // A NAK that gives `reason` as its first byte.
  bool RefusedWith(std::uint8_t reason) const {
    return !ack && data.Size() >= 1 && data.U8(0) == reason;
  }

  std::span<const std::uint8_t> raw;
  RfDataReader data;
  bool ack;
};

// TAKE_CONTROL's data: this controller's address (0 without a radio) and
// the product's password.
RfCommandData TakeControlRequest(const std::optional<RadioLink>& radio, const char* password);

// The PING the engine repeats on its own while a product is controlled;
// `active` remembers that it runs, so each is added and removed once.
void StartStatusPing(std::optional<RadioLink>& radio, std::uint32_t product, std::uint8_t kind,
                     std::uint8_t& active);
void StopStatusPing(std::optional<RadioLink>& radio, std::uint32_t product, std::uint8_t& active);

// After a take-control acknowledgement: the device that controlled the
// product until now (data[0..3]) is told it lost it, unless that was this
// controller or nobody.
void ReleasePreviousController(std::optional<RadioLink>& radio, std::uint32_t previous,
                               std::uint32_t product);

}  // namespace zk
