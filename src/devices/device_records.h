#pragma once

#include <optional>

#include "core/controller_panel.h"
#include "devices/accessory_control.h"
#include "devices/dcc_station.h"
#include "devices/power_supply_control.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "radio/radio_link.h"
#include "radio/rf_command_set.h"

namespace zk {

// The state records of the layout's accessory modules, turnouts, power
// supplies and DCC command stations, as their reply handlers fill them.
class DeviceRecords {
 public:
  struct Wiring {
    std::optional<RadioLink>& radio;
    const ProductList& products;
    ControllerPanel& panel;
    ProductControl& control;
  };

  explicit DeviceRecords(Wiring wiring);
  DeviceRecords(const DeviceRecords&) = delete;
  DeviceRecords& operator=(const DeviceRecords&) = delete;

  // At start-up: the command station that DCC locomotives are driven through.
  void PickDccCommandStation();
  bool DccCommandStationKnown() const;

  // Another controller says it has taken this product from us.
  void ReleaseControlReceived(ProductAddress address) {
    Accessory.ReleaseControlReceived(address);
    PowerSupply.ReleaseControlReceived(address);
    DccStation.ReleaseControlReceived(address);
  }

  // Page 2 of the product information last received from a device.
  zk::ProductInfo ProductInfo;
  // Handler of target kind 4, and AccessoryState.
  AccessoryControl Accessory;
  // Handler of target kind 2, and PowerSupplyState.
  PowerSupplyControl PowerSupply;
  // Handler of target kind 6, and DccStationState.
  DccCommandStation DccStation;
};

}  // namespace zk
