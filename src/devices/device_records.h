#pragma once

#include "devices/dcc_station.h"

namespace zk {

// The state records of the layout's accessory modules, turnouts, power
// supplies and DCC command stations, as their reply handlers fill them.
class DeviceRecords {
 public:
  struct Parts {
    std::optional<RadioLink>& radio;
    const ProductList& products;
    ControllerPanel& panel;
    ProductControl& control;
  };

  explicit DeviceRecords(Parts parts);

  // At start-up: the command station that DCC locomotives are driven through.
  void PickDccCommandStation();
  bool DccCommandStationKnown() const;

  DccCommandStation DccStation;
};

}  // namespace zk
