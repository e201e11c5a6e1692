#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "art.h"
#include "canvas.h"
#include "files.h"

namespace zk::rsc {

struct LayoutImage {
  int aliasOf = -1;  // another entry's number, sharing its pixels
  std::optional<Canvas> picture;
  std::string where;
};

struct ButtonRecord {
  int x = 0, y = 0, width = 0, height = 0;
  int source = 0;  // 0 own file, 1 "KE Common", 2 "KE Buttons"
  int image = 0;
  std::string where;
};

struct FieldRecord {
  int x = 0, y = 0, width = 0, height = 0;
  int fontOrMaximum = 0;
  int flags = 0;
  std::uint16_t foreground = 0, background = 0;
  std::string sample;  // the longest text the field shows, for the preview
  std::string where;
};

// One layout file as written in its source: "layout NAME", then image,
// button, field and bar statements, each record numbered.
struct Layout {
  std::string name;
  std::filesystem::path source;  // under the source folder
  std::vector<LayoutImage> images;
  std::vector<ButtonRecord> buttons;
  std::vector<FieldRecord> fields;
  std::vector<FieldRecord> bars;

  // The image an index entry draws (an alias resolved).
  const Canvas* Image(int number) const;
};

Layout ReadLayout(const std::filesystem::path& root, const std::filesystem::path& file,
                  const Style& style);

// Checks every button's image against its source's image count.
void CheckImageReferences(const std::vector<Layout>& layouts);

// The stored file: header, four offsets, image index, button table and the
// two field tables.
Bytes LayoutFile(const Layout& layout);

}  // namespace zk::rsc
