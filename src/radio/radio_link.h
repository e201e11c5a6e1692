#pragma once

#include <cstdint>

#include "core/soft_timers.h"
#include "radio/rf_engine.h"
#include "radio/usb_radio_interface.h"

namespace zk {

// The controller's radio: the DI-1 interface and the RF command engine wired
// together, timed by the main loop's timer service (its radio timers; the
// main loop advances them). The main loop calls, in pass order:
//   start-up:      usb.SetControllerAddress(hardware description address),
//                  engine.RfBuildRouteTable(RepeaterList), then Start()
//   receive step:  usb.UsbReadData(controller clock ms)
//   mode 2:        engine.RfConstantUpdatePoll(); engine.RfEnginePoll();
//   mode 4:        engine.RfEnginePoll();
//   then:          engine.TakeFatalError() -> ShowMessage, system mode 7
// The window reads usb.RadioInterfacePresent() when asked to repaint. The
// RadioClient hears of the ControllerAddress the interface is programmed with
// (at its first open of the run) and carries replies, incoming commands and
// route memory.
class RadioLink {
 public:
  RadioLink(HidTransport& transport, Host& host, RadioClient& client, SoftTimers& timers)
      : usb(transport, host, client), engine(usb, client, timers) {
    usb.SetPacketSink(&engine);
  }
  RadioLink(const RadioLink&) = delete;
  RadioLink& operator=(const RadioLink&) = delete;

  void SetTrace(RfTraceSink* trace) {
    usb.SetTrace(trace);
    engine.SetTrace(trace);
  }
  // Opens the interface (its identity becomes the controller's address) and
  // puts it on ControllerChannel.
  void Start() {
    usb.UsbOpenInterface();
    usb.UsbSetChannel(ControllerChannel);
  }

  UsbRadioInterface usb;
  RfEngine engine;
};

}  // namespace zk
