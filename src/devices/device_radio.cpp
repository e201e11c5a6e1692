/*
 * Radio helpers shared by the device parts. DeviceReply reads a finished command slot.
 * TakeControlRequest and ReleasePreviousController build the take-control exchange, and the ping
 * pair adds or removes the engine's repeated PING. SettingsStore follows a settings save. Every
 * helper works without a radio: the flags still change and only the engine calls are skipped.
 * SettingsStore keeps the product and handle its status request was added with, so StopStatus
 * removes that same request.
 */
#include "devices/device_radio.h"

#include <algorithm>
#include <utility>

#include "radio/rf_commands.h"

namespace zk {

// The span is clipped to kRfMaxData, so a slot whose replyLength claims more is read only that
// far. A length of 0 gives an empty span.
DeviceReply::DeviceReply(const RfCommandSlot& command)
    : raw(std::span(command.replyData)
              .first(std::min<std::size_t>(command.replyLength, kRfMaxData))),
      data(raw),
      ack(command.replyType == COMMAND_ACKNOWLEDGE_OK) {}

RfCommandData TakeControlRequest(const std::optional<RadioLink>& radio, const char* password) {
  return TakeControlData(radio ? radio->Usb.ControllerAddress() : 0, password);
}

void StartStatusPing(std::optional<RadioLink>& radio, std::uint32_t product, std::uint8_t kind,
                     std::uint8_t& active) {
  // A second start while the flag is set adds nothing, so one product never gets two PINGs. The
  // flag is set even when there is no radio.
  if (active != 0) return;
  if (radio) radio->Engine.RfAddConstantUpdate(product, COMMAND_PING, {}, 0, 0, kind, 0);
  active = 1;
}

void StopStatusPing(std::optional<RadioLink>& radio, std::uint32_t product, std::uint8_t& active) {
  if (active == 0) return;
  if (radio) radio->Engine.RfRemoveConstantUpdate(product, COMMAND_PING, {});
  active = 0;
}

void ReleasePreviousController(std::optional<RadioLink>& radio, std::uint32_t previous,
                               std::uint32_t product) {
  if (!radio) return;
  TakeControlAck ack;
  ack.previousController = previous;
  // TellPreviousController decides from the acknowledgement and this controller's address whether
  // anyone must be told. When it answers no, nothing is queued.
  if (!TellPreviousController(ack, radio->Usb.ControllerAddress())) return;
  radio->Engine.RfQueueCommand(previous, COMMAND_RELEASE_CONTROL,
                               ReleaseControlData(product).Bytes(), false, false, 0,
                               kRfHandController, 0, 0, 0);
}

void SettingsStore::Hold(std::uint8_t& busy) {
  busy_ = &busy;
  busy = 1;
}

void SettingsStore::AskStatus(std::uint32_t product, std::uint8_t handle, std::uint8_t kind) {
  // Any status request already added is removed first, so a second save replaces it rather than
  // stacking two constant updates.
  StopStatus();
  product_ = product;
  handle_ = handle;
  asked_ = true;
  if (!radio_) return;
  radio_->Engine.RfAddConstantUpdate(product, COMMAND_SAVE_CONFIGURATION,
                                     SaveConfigurationData(handle, SaveRequest::Status).Bytes(), 0,
                                     0, kind, 0);
}

void SettingsStore::StopStatus() {
  // std::exchange always clears asked_. The remove runs only when a request was asked for and a
  // radio exists.
  if (!std::exchange(asked_, false) || !radio_) return;
  radio_->Engine.RfRemoveConstantUpdate(
      product_, COMMAND_SAVE_CONFIGURATION,
      SaveConfigurationData(handle_, SaveRequest::Status).Bytes());
}

void SettingsStore::End() {
  StopStatus();
  // The flag is cleared once and the pointer dropped, so a later End, or an End without Hold, only
  // stops the status.
  if (busy_ != nullptr) *std::exchange(busy_, nullptr) = 0;
}

}  // namespace zk
