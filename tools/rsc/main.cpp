// zk-rsc: builds the controller's data folder from the text sources under
// resources/ (layouts, help, pictures, palette) and, on request, the
// program's icon in the sizes the desktop wants, the Windows installation's
// icon file and desktop shortcut, and preview PNGs of every layout and image
// for review.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "art.h"
#include "demo_files.h"
#include "demo_programs.h"
#include "files.h"
#include "help.h"
#include "install/install_places.h"
#include "layout.h"
#include "platform/png_writer.h"
#include "preview.h"
#include "storage/resource_import.h"
#include "windows_files.h"

namespace fs = std::filesystem;
using namespace zk::rsc;

namespace {

// The window's icon, beside the window pictures.
constexpr int kWindowIconSize = 64;

struct Options {
  fs::path source;
  fs::path out;
  fs::path preview;
  fs::path icons;
  std::vector<int> iconSizes;
  fs::path windowsFiles;
};

int Usage() {
  std::fprintf(stderr,
               "usage: zk-rsc [--source DIR] [--out DIR] [--preview DIR]\n"
               "              [--icons DIR --icon-sizes N,N,...] [--windows-files DIR]\n");
  return 2;
}

// "16,32,48": sizes from 1 to 1024.
bool ParseSizes(const std::string& text, std::vector<int>& sizes) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    if (item.empty() || item.size() > 4 ||
        item.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const int size = std::stoi(item);
    if (size < 1 || size > 1024) return false;
    sizes.push_back(size);
    at = comma + 1;
  }
  return true;
}

// zk-simulator-<size>.png for every size, named as the installations expect.
void WriteIcons(const Style& style, const Options& o) {
  fs::create_directories(o.icons);
  for (const int size : o.iconSizes) {
    const RgbaImage icon = DrawProgramIcon(style, size);
    const fs::path file = o.icons / ("zk-simulator-" + std::to_string(size) + ".png");
    if (!zk::WritePngWithAlpha(file, icon.width, icon.height, icon.rgba))
      throw std::runtime_error(file.string() + ": cannot be written");
  }
}

// TvIcon.ico in the icon sizes and the desktop shortcut that the Windows
// installation ships, both naming the program folder it installs to.
void WriteWindowsFiles(const Style& style, const Options& o) {
  fs::create_directories(o.windowsFiles);
  std::vector<RgbaImage> pictures;
  for (const int size : o.iconSizes) pictures.push_back(DrawProgramIcon(style, size));
  const zk::InstallPlaces places = zk::WindowsInstallPlaces();
  WriteFile(o.windowsFiles / places.iconName, IconFile(pictures));
  const std::string folder = places.installLocation + places.separator;
  WriteFile(o.windowsFiles / places.shortcuts.front().name,
            ShellLink(folder + places.programName, places.installLocation, folder + places.iconName,
                      "Travorin ZK Simulator"));
}

// The import lists the data folder's "*.rsc" files and the four pictures in
// one list: with too many files the pictures are left out.
void CheckResourceCount(const fs::path& out) {
  constexpr std::size_t kPictureListLimit = zk::ResourceImport::kPictureListLimit;
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".rsc") ++count;
  }
  if (count >= kPictureListLimit) {
    throw SourceError(std::to_string(count) +
                      " resource files: the import takes the pictures only "
                      "while there are fewer than " +
                      std::to_string(kPictureListLimit));
  }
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

  const std::vector<DemoProgram> programs = ReadDemoPrograms(o.source, "demo-programs.txt");
  // Accessory screen files: "screen NAME", then its buttons (a source
  // folder without screens.txt makes none).
  std::vector<std::pair<std::string, std::vector<ScreenButtonSource>>> screens;
  const std::vector<Statement> screenSource = fs::exists(o.source / "screens.txt")
                                                  ? ReadSource(o.source, "screens.txt")
                                                  : std::vector<Statement>{};
  for (const Statement& s : screenSource) {
    if (s.Word(0) == "screen") {
      screens.emplace_back(s.Word(1), std::vector<ScreenButtonSource>{});
    } else if (s.Word(0) == "button" && !screens.empty()) {
      const std::string& mode = s.Word(4);
      if (mode != "toggle" && mode != "momentary") s.Fail("expected 'toggle' or 'momentary'");
      screens.back().second.push_back(
          {s.Int(1), s.Int(2), s.Int(3), mode == "momentary", s.Word(5)});
    } else {
      s.Fail("expected 'screen NAME' or 'button IMAGE X Y toggle|momentary NAME'");
    }
  }

  fs::create_directories(o.out);
  for (const auto& [name, buttons] : screens)
    WriteFile(o.out / (name + ".rsc"), ScreenFile(name, buttons));
  for (const Layout& l : layouts) WriteFile(o.out / (l.name + ".rsc"), LayoutFile(l));
  WriteFile(o.out / "KE Help.rsc", HelpFile(help));
  for (const DemoProgram& p : programs) WriteFile(o.out / (p.name + ".rsc"), p.file);
  for (const auto& [name, picture] : pictures)
    WriteFile(o.out / (name + ".img"), PictureFile(name, picture));
  for (const auto& [name, bytes] : DemoFiles(o.source, style))
    WriteFile(o.out / (name + ".rsc"), bytes);
  CheckResourceCount(o.out);
  WriteFile(o.out / "ZK-2 with blank screen area.bmp", Bmp(DrawHandheld(style)));
  WriteFile(o.out / "DI-1 Installed.bmp", Bmp(DrawRadioInterface(style, true)));
  WriteFile(o.out / "DI-1 Not Installed.bmp", Bmp(DrawRadioInterface(style, false)));
  WriteFile(o.out / "ZK Simulator icon.bmp", Bmp(DrawProgramIcon(style, kWindowIconSize)));
  if (!o.icons.empty()) WriteIcons(style, o);
  if (!o.windowsFiles.empty()) WriteWindowsFiles(style, o);

  if (!o.preview.empty()) WritePreviews(o.preview, o.out, layouts, help, pictures, style);
}

}  // namespace

int main(int argc, char** argv) {
  // The build's own folders unless told otherwise, so that a bare
  // "zk-rsc --preview DIR" reviews the sources of this checkout.
  Options o{ZK_RSC_SOURCE, ZK_RSC_OUT, {}, {}, {}, {}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--source") {
      o.source = argv[++i];
    } else if (arg == "--out") {
      o.out = argv[++i];
    } else if (arg == "--preview") {
      o.preview = argv[++i];
    } else if (arg == "--icons") {
      o.icons = argv[++i];
    } else if (arg == "--icon-sizes") {
      if (!ParseSizes(argv[++i], o.iconSizes)) return Usage();
    } else if (arg == "--windows-files") {
      o.windowsFiles = argv[++i];
    } else {
      return Usage();
    }
  }
  if (o.icons.empty() != o.iconSizes.empty()) return Usage();
  // The icon file holds the same sizes as the desktop's icons.
  if (!o.windowsFiles.empty() && o.iconSizes.empty()) return Usage();
  try {
    Build(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zk-rsc: %s\n", e.what());
    return 1;
  }
  return 0;
}
