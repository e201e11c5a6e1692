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

// The controller's side of a product storing its settings. The part that
// controls the product sends the store request itself; this then asks the
// store status again and again (a constant update) until StopStatus. The
// caller's busy flag (the controller's OperationBusy) is held from Hold
// until End, which a "Control taken away!" also runs: the page that ran
// the save is left for the message and never polls it to its end.
class SettingsStore {
 public:
  explicit SettingsStore(std::optional<RadioLink>& radio) : radio_(radio) {}
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  void Hold(std::uint8_t& busy);
  // COMMAND_SAVE_CONFIGURATION [handle, status] repeated to `product`.
  void AskStatus(std::uint32_t product, std::uint8_t handle, std::uint8_t kind);
  void StopStatus();
  void End();

 private:
  std::optional<RadioLink>& radio_;
  std::uint8_t* busy_ = nullptr;
  bool asked_ = false;
  // What the repeated request was added with, so that the same one goes.
  std::uint32_t product_ = 0;
  std::uint8_t handle_ = 0;
};

}  // namespace zk
