/*
 * Builds the device handlers over the shared radio and panel, all three writing one ProductInfo
 * record, and hands the power supply to product control.
 */
#include "devices/device_records.h"

namespace zk {

// ProductInfo is declared before the handlers, so the reference each one keeps points to a member
// that is already constructed.
DeviceRecords::DeviceRecords(Wiring wiring)
    : Accessory(wiring.radio, wiring.panel, ProductInfo),
      PowerSupply(wiring.radio, wiring.panel, ProductInfo),
      DccStation({.radio = wiring.radio,
                  .products = wiring.products,
                  .panel = wiring.panel,
                  .control = wiring.control,
                  .info = ProductInfo}) {
  // Product control reaches the supply through its stop overrides during a power-off stop all.
  wiring.control.AttachPowerSupplies(&PowerSupply);
}

void DeviceRecords::PickDccCommandStation() {
  DccStation.PickFirst();
}

bool DeviceRecords::DccCommandStationKnown() const {
  return DccStation.Known();
}

}  // namespace zk
