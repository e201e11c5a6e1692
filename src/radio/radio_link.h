#pragma once

#include <cstdint>

#include "core/soft_timers.h"
#include "radio/rf_engine.h"
#include "radio/usb_radio_interface.h"

namespace zk {

// The controller's radio: the DI-1 interface and the RF command engine wired
// together, timed by the main loop's timer service (its radio timers; the
// main loop advances them). The main loop calls, in pass order:
//   start-up:      Usb.SetControllerAddress(hardware description address),
//                  Engine.RfBuildRouteTable(RepeaterList), then Start()
//   receive step:  Usb.UsbReadData(controller clock ms)
//   mode 2:        Engine.RfConstantUpdatePoll(); Engine.RfEnginePoll();
//   mode 4:        Engine.RfEnginePoll();
//   then:          Engine.TakeFatalError() -> ShowMessage, system mode 7
// The window reads Usb.RadioInterfacePresent() when asked to repaint. The
// RadioClient hears of the ControllerAddress the interface is programmed with
// (at its first open of the run) and carries replies, incoming commands and
// route memory.
class RadioLink {
 public:
  RadioLink(HidTransport& transport, Host& host, RadioClient& client, SoftTimers& timers)
      : Usb(transport, host, client), Engine(Usb, client, timers) {
    Usb.SetPacketSink(&Engine);
  }
  RadioLink(const RadioLink&) = delete;
  RadioLink& operator=(const RadioLink&) = delete;

  void SetTrace(RfTraceSink* trace) {
    Usb.SetTrace(trace);
    Engine.SetTrace(trace);
  }
  // Opens the interface (its identity becomes the controller's address) and
  // puts it on ControllerChannel.
  void Start() {
    Usb.UsbOpenInterface();
    Usb.UsbSetChannel(ControllerChannel);
  }

  UsbRadioInterface Usb;
  RfEngine Engine;
};

}  // namespace zk
