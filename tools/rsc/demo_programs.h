#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

namespace zk::rsc {

struct DemoProgram {
  std::string name;
  Bytes file;  // header and body, as the import stores it
};

// The program files that `programs` (a source under `root`) lists, each a
// header and a body of filler made from its name and version, the same on
// every build. None when the source is not there.
std::vector<DemoProgram> ReadDemoPrograms(const std::filesystem::path& root,
                                          const std::filesystem::path& programs);

}  // namespace zk::rsc
