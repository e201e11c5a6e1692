#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/host.h"

namespace zk {

inline constexpr const char* kMessageCaption = "Message";
inline constexpr const char* kDiskLowText = "Disk Memory is very low!";
inline constexpr const char* kDiskTooLowText = "Disk Memory too low to save error!";
inline constexpr const char* kSaveFailedText = "Storage could not be saved!";

// Free space, in MiB, of the volume that holds the data folder: below the
// first the user is warned once, above the second the image is saved.
inline constexpr std::uint64_t kDiskWarningMiB = 296;
inline constexpr std::uint64_t kDiskNoSaveMiB = 276;

// The checks and the save of the orderly stop. `freeMiB` is nothing when the
// system cannot tell the free space; the save is tried then, because it only
// replaces the old storage file once the new one is complete.
void OrderlyStop(Host& host, std::optional<std::uint64_t> freeMiB, bool& diskWarningShown,
                 const std::function<bool()>& save);

}  // namespace zk
