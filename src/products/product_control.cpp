#include "products/product_control.h"

namespace zk {

// No locomotive can be taken yet, so there is no slot to step, drive or free.
void ProductControl::ProductControlStep() {}
void ProductControl::SpeedChanged() {}
void ProductControl::FreeLocomotiveSlot(ProductAddress) {}
void ProductControl::LeaveLocomotivePages() {}
void ProductControl::ReleasePingRegistrations() {}
void ProductControl::ReleaseAll() {}
void ProductControl::ProductTakenOver(ProductAddress) {}
void ProductControl::RemoteStopAll(std::uint8_t) {}

}  // namespace zk
