#include "devices/device_radio.h"

#include "radio/rf_command_set.h"

namespace zk {

void ReleasePreviousController(std::optional<RadioLink>& radio, std::uint32_t previous,
                               std::uint32_t product) {
  if (!radio) return;
  TakeControlAck ack;
  ack.previousController = previous;
  if (!TellPreviousController(ack, radio->Usb.ControllerAddress())) return;
  radio->Engine.RfQueueCommand(previous, COMMAND_RELEASE_CONTROL,
                               ReleaseControlData(product).Bytes(), false, false, 0,
                               kRfHandController, 0, 0, 0);
}

}  // namespace zk
