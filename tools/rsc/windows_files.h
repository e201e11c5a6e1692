#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "files.h"

namespace zk::rsc {

// An icon file holding every picture (square, at most 256 pixels) as a
// 32-bit image with its alpha, the form every Windows version loads.
Bytes IconFile(const std::vector<RgbaImage>& pictures);

// A shell link that starts `target` in `workingFolder` with the icon of
// `iconFile`: a header, the target as a local path on a fixed drive, and the
// description, folder and icon as UTF-16 strings. Paths are plain ASCII.
Bytes ShellLink(const std::string& target, const std::string& workingFolder,
                const std::string& iconFile, const std::string& description);

}  // namespace zk::rsc
