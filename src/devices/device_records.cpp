#include "devices/device_records.h"

namespace zk {

DeviceRecords::DeviceRecords(Parts parts)
    : Accessory(parts.radio, parts.panel, ProductInfo),
      PowerSupply(parts.radio, parts.panel, ProductInfo),
      DccStation({.radio = parts.radio,
                  .products = parts.products,
                  .panel = parts.panel,
                  .control = parts.control}) {}

void DeviceRecords::PickDccCommandStation() {
  DccStation.PickFirst();
}

bool DeviceRecords::DccCommandStationKnown() const {
  return DccStation.Known();
}

}  // namespace zk
