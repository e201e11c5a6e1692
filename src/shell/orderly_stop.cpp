/*
 * Checks the data volume's free space at the stop: it warns once when space is low, skips the save
 * at the lower mark, and otherwise saves.
 */
#include "shell/orderly_stop.h"

namespace zk {

void OrderlyStop(Host& host, std::optional<std::uint64_t> freeMiB, bool& diskWarningShown,
                 const std::function<bool()>& save) {
  if (freeMiB && *freeMiB < kDiskWarningMiB && !diskWarningShown) {
    diskWarningShown = true;
    host.ShowMessageBox(kMessageCaption, kDiskLowText);
  }
  // For example, at 280 MiB the user is warned and the save runs; at 276 MiB nothing is saved.
  if (freeMiB && *freeMiB <= kDiskNoSaveMiB) {
    host.ShowMessageBox(kMessageCaption, kDiskTooLowText);
    return;
  }
  if (!save()) host.ShowMessageBox(kMessageCaption, kSaveFailedText);
}

}  // namespace zk
