#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace zk {

// Where the controller's files live. The controller's fixed folder under the
// common application-data folder maps to <root>/<maker>/<product>.
struct Paths {
  std::filesystem::path dataRoot;

  std::filesystem::path DataFolder() const {
    return dataRoot / "Kelvane Engineering" / "Travorin ZK Simulator";
  }
  std::filesystem::path StorageFilePath() const { return DataFolder() / "ZK Simulator Storage"; }
};

// The data root: `dataDir` when given, else $XDG_DATA_HOME, else
// ~/.local/share.
Paths DefaultPaths(const char* dataDir);

// Free space in MiB of the volume that holds `folder` (or its nearest existing
// parent); nothing when the system cannot tell.
std::optional<std::uint64_t> FreeSpaceMiB(const std::filesystem::path& folder);

}  // namespace zk
