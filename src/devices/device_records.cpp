#include "devices/device_records.h"

namespace zk {

// No command station is in the product list yet, so there is none to pick.
void DeviceRecords::PickDccCommandStation() {}

bool DeviceRecords::DccCommandStationKnown() const {
  return false;
}

}  // namespace zk
