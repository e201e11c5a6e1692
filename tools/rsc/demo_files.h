#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "art.h"
#include "files.h"

namespace zk::rsc {

// The demo files: sounds, light effects and accessory projects of our own,
// each a whole controller file (header and data) for a new user to copy to
// the demo layout's products and delete again, and the pictures the demo's
// products name that the controller does not carry itself. Read from
// "demo-files.txt" under `root` when it is there; none otherwise.
std::vector<std::pair<std::string, Bytes>> DemoFiles(const std::filesystem::path& root,
                                                     const Style& style);

}  // namespace zk::rsc
