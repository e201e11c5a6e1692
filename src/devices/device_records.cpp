#include "devices/device_records.h"

namespace zk {

DeviceRecords::DeviceRecords(Parts parts)
    : DccStation({.radio = parts.radio,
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
