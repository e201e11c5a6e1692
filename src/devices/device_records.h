#pragma once

namespace zk {

// The state records of the layout's accessory modules, turnouts, power
// supplies and DCC command stations, as their reply handlers fill them.
class DeviceRecords {
 public:
  // At start-up: the command station that DCC locomotives are driven through.
  void PickDccCommandStation();
  bool DccCommandStationKnown() const;
};

}  // namespace zk
