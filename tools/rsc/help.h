#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "art.h"
#include "files.h"
#include "layout.h"

namespace zk::rsc {

struct HelpText {
  int x = 0, y = 0, width = 0, height = 0, font = 0, flags = 0;
  std::uint16_t foreground = 0, background = 0;
  std::string text;
};

struct HelpPicture {
  int x = 0, y = 0;
  Canvas picture{0, 0, {}};
};

struct HelpTopic {
  std::string name;
  std::string title;
  std::string links[2];  // first, second; empty = none
  std::vector<HelpText> texts;
  std::vector<HelpPicture> pictures;
  std::string where;
};

struct HelpFileSource {
  std::string version = "1.0";
  std::vector<HelpTopic> topics;
};

// Reads the help sources (paths under `root`), joined in the order given:
// each holds whole topics with a title, up to two links, and headings,
// paragraphs (wrapped to the screen), pictures and gaps flowing down the
// topic area; one of them may set the file's version. Links may lead to a
// topic of any of them. Link buttons get a caption naming the topic they
// lead to, placed over the buttons of the help page's layout.
HelpFileSource ReadHelp(const std::filesystem::path& root,
                        const std::vector<std::filesystem::path>& files, const Style& style,
                        const Layout& helpPage);

Bytes HelpFile(const HelpFileSource& help);

}  // namespace zk::rsc
