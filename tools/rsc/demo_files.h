#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

namespace zk::rsc {

// The demo files: sounds, light effects and accessory projects of our own,
// each a whole controller file (header and data) for a new user to copy to
// the demo layout's products and delete again. Read from "demo-files.txt"
// under `root` when it is there; none otherwise.
std::vector<std::pair<std::string, Bytes>> DemoFiles(const std::filesystem::path& root);

}  // namespace zk::rsc
