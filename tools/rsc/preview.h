#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "art.h"
#include "help.h"
#include "layout.h"

namespace zk::rsc {

// Review pictures: per layout file a PNG of the screen with every record
// drawn and one PNG per image index entry; per help topic its screen; the
// product pictures and the window artwork.
void WritePreviews(const std::filesystem::path& folder, const std::filesystem::path& dataFolder,
                   const std::vector<Layout>& layouts, const HelpFileSource& help,
                   const std::vector<std::pair<std::string, Canvas>>& pictures, const Style& style);

}  // namespace zk::rsc
