#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "canvas.h"
#include "source.h"

namespace zk::rsc {

// The palette of resources/style.txt: named colours with roles.
class Style {
 public:
  static Style Load(const std::filesystem::path& root, const std::filesystem::path& file);
  // A palette name or "#rrggbb".
  Rgb Colour(const std::string& nameOrHex, const std::string& where) const;

 private:
  std::map<std::string, Rgb> colours_;
};

// One image of a layout file, help topic or picture file, drawn from its
// description: kind (band, button, well, symbol, label, picture, blank) with
// its size and keys. Throws SourceError on a bad description.
Canvas MakeImage(const Statement& s, const std::string& kind, int width, int height,
                 const Style& style);

// The window pictures.
Canvas DrawHandheld(const Style& style);
Canvas DrawRadioInterface(const Style& style, bool installed);

// The program's icon, size x size pixels: the handheld seen from the front
// on a clear ground, with less detail the smaller it gets.
RgbaImage DrawProgramIcon(const Style& style, int size);

constexpr int kRadioPictureX = 300;
constexpr int kRadioPictureY = 590;

}  // namespace zk::rsc
