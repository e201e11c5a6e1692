// zk-rsc: builds the controller's data folder from the text sources under
// resources/ (layouts, help, pictures, palette) and, on request, preview PNGs
// of every layout and image for review.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "art.h"
#include "files.h"
#include "help.h"
#include "layout.h"
#include "preview.h"

namespace fs = std::filesystem;
using namespace zk::rsc;

namespace {

struct Options {
  fs::path source;
  fs::path out;
  fs::path preview;
};

int Usage() {
  std::fprintf(stderr, "usage: zk-rsc [--source DIR] [--out DIR] [--preview DIR]\n");
  return 2;
}

void Build(const Options& o) {
  const Style style = Style::Load(o.source, "style.txt");
  std::vector<Layout> layouts;
  for (const fs::path& file : SourceFolder(o.source, "layouts"))
    layouts.push_back(ReadLayout(o.source, file, style));
  CheckImageReferences(layouts);
  const auto helpPage = std::find_if(layouts.begin(), layouts.end(),
                                     [](const Layout& l) { return l.name == "KE PageHelp"; });
  if (helpPage == layouts.end()) throw SourceError("no layout for \"KE PageHelp\"");
  // One help source per page (or group of topics), joined in file-name order.
  // A help.txt beside them would be left out without a word: refuse it.
  if (fs::exists(o.source / "help.txt"))
    throw SourceError("help.txt: help topics live in help/, one file per page");
  const HelpFileSource help = ReadHelp(o.source, SourceFolder(o.source, "help"), style, *helpPage);

  std::vector<std::pair<std::string, Canvas>> pictures;
  for (const Statement& s : ReadSource(o.source, "pictures.txt")) {
    if (s.Word(0) != "picture") s.Fail("expected 'picture NAME WxH art=...'");
    int w = 0, h = 0;
    ParseSize(s, s.Word(2), w, h);
    pictures.emplace_back(s.Word(1), MakeImage(s, "picture", w, h, style));
  }

  fs::create_directories(o.out);
  for (const Layout& l : layouts) WriteFile(o.out / (l.name + ".rsc"), LayoutFile(l));
  WriteFile(o.out / "KE Help.rsc", HelpFile(help));
  for (const auto& [name, picture] : pictures)
    WriteFile(o.out / (name + ".img"), PictureFile(name, picture));
  WriteFile(o.out / "ZK-2 with blank screen area.bmp", Bmp(DrawHandheld(style)));
  WriteFile(o.out / "DI-1 Installed.bmp", Bmp(DrawRadioInterface(style, true)));
  WriteFile(o.out / "DI-1 Not Installed.bmp", Bmp(DrawRadioInterface(style, false)));

  if (!o.preview.empty()) WritePreviews(o.preview, o.out, layouts, help, pictures, style);
}

}  // namespace

int main(int argc, char** argv) {
  // The build's own folders unless told otherwise, so that a bare
  // "zk-rsc --preview DIR" reviews the sources of this checkout.
  Options o{ZK_RSC_SOURCE, ZK_RSC_OUT, {}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--source") {
      o.source = argv[++i];
    } else if (arg == "--out") {
      o.out = argv[++i];
    } else if (arg == "--preview") {
      o.preview = argv[++i];
    } else {
      return Usage();
    }
  }
  try {
    Build(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zk-rsc: %s\n", e.what());
    return 1;
  }
  return 0;
}
