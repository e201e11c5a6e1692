#include "radio/transfer_engine.h"

namespace zk {

// There is no companion link and no transfer to run yet.
void TransferEngine::StartCompanionLink() {}
void TransferEngine::UseCompanionLinkForTransfers() {}
void TransferEngine::StartControllerUpdate(UpdateScreen&) {}
void TransferEngine::UpdateTransferStep(UpdateScreen&) {}
void TransferEngine::ClearSearchState() {}
void TransferEngine::PrepareSoftwareUpdate() {}
bool TransferEngine::TransferRunning() const {
  return false;
}

}  // namespace zk
