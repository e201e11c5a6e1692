// zk-fontgen: renders the controller's three bitmap fonts from a TrueType
// font and writes them as C++ tables. The glyph heights and widths are the
// controller's own and fixed; only the glyph shapes come from the font.
//
//   zk-fontgen --fonts DIR --out FILE.cpp [--sample FILE.png] [--scale N]

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace {

constexpr int kFirst = 32;
constexpr int kGlyphs = 95;
constexpr int kBitmapStart = 2 + 3 * kGlyphs;  // 287
constexpr double kMildSqueeze = 0.85;
constexpr double kMostWidening = 1.35;

// Per font: table name, glyph height, face file, pixel sizes, the grey
// level at which a pixel counts as ink, and the widths of characters 32..126.
struct FontSpec {
  const char* name;
  int height;
  const char* face;
  double ppemX;
  double ppemY;
  int threshold;  // 0 renders with the font's monochrome hinting
  std::array<int, kGlyphs> widths;
  // Narrow glyphs are widened to fill their cells (the small font's cells
  // are wide for its ink).
  bool widen = false;
};

const std::array<FontSpec, 3> kFonts = {{
    {"FontMedium",
     19,
     "DejaVuSansCondensed-Bold.ttf",
     16.0,
     15.0,
     0,
     {4,  4,  8,  9,  9,  16, 12, 4,  5,  5,  6,  9,  4,  5,  4,  4,  9,  9, 9,  9,  9,  9,  9,  9,
      9,  9,  6,  6,  9,  9,  9,  10, 16, 11, 12, 12, 12, 11, 10, 12, 12, 4, 9,  12, 10, 13, 12, 12,
      11, 12, 12, 11, 10, 12, 11, 15, 11, 10, 9,  5,  4,  5,  9,  9,  5,  9, 10, 9,  10, 9,  5,  10,
      10, 4,  4,  9,  4,  14, 10, 10, 10, 10, 6,  9,  5,  10, 9,  13, 9,  9, 9,  6,  4,  6,  12},
     false},
    {"FontSmall",
     14,
     "DejaVuSans.ttf",
     11.0,
     11.0,
     0,
     {3, 3, 5, 6, 6, 9,  8, 3,  4,  4, 4, 6, 3, 4, 3, 3,  6, 6, 6, 6, 6, 6,  6, 6,
      6, 6, 3, 3, 6, 6,  6, 7,  11, 8, 7, 8, 7, 6, 6, 8,  7, 3, 6, 7, 7, 10, 7, 8,
      7, 8, 7, 7, 7, 7,  8, 10, 7,  7, 7, 4, 3, 4, 6, 6,  4, 6, 7, 6, 7, 7,  4, 7,
      7, 3, 3, 7, 3, 11, 7, 7,  7,  7, 5, 7, 4, 7, 6, 10, 6, 6, 6, 4, 3, 4,  6},
     true},
    {"FontLarge",
     26,
     "DejaVuSansCondensed-Bold.ttf",
     22.5,
     21.0,
     0,
     {6,  7,  10, 12, 12, 18, 16, 5,  7,  7,  9,  13, 6,  7,  6,  6,  12, 12, 12,
      12, 12, 12, 12, 12, 12, 12, 7,  7,  13, 13, 13, 13, 21, 15, 16, 16, 16, 15,
      13, 17, 16, 5,  12, 16, 13, 17, 16, 17, 15, 17, 16, 15, 15, 16, 15, 21, 15,
      15, 12, 7,  6,  7,  13, 12, 7,  12, 13, 12, 13, 12, 7,  13, 13, 5,  6,  12,
      5,  19, 13, 13, 13, 13, 8,  12, 7,  13, 13, 19, 12, 11, 11, 9,  6,  9,  16},
     false},
}};

// One rendered glyph: ink rows relative to the baseline.
struct Ink {
  int left = 0;  // pen to first ink column
  int top = 0;   // baseline to top ink row
  int width = 0;
  int rows = 0;
  int advance = 0;               // hinted advance in pixels
  std::vector<std::uint8_t> on;  // rows x width, 1 = ink
};

bool Render(FT_Face face, const FontSpec& spec, double squeeze, int code, Ink& ink) {
  FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(spec.ppemX * squeeze * 64)),
                   static_cast<FT_F26Dot6>(std::lround(spec.ppemY * 64)), 72, 72);
  const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  const bool mono = spec.threshold == 0;
  const FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
  if (FT_Load_Glyph(face, index, flags) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  ink.left = slot->bitmap_left;
  ink.top = slot->bitmap_top;
  ink.width = static_cast<int>(bm.width);
  ink.rows = static_cast<int>(bm.rows);
  ink.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  ink.on.assign(static_cast<std::size_t>(ink.width * ink.rows), 0);
  for (int r = 0; r < ink.rows; ++r) {
    const unsigned char* row = bm.buffer + r * bm.pitch;
    for (int c = 0; c < ink.width; ++c) {
      const bool set = mono ? ((row[c / 8] >> (7 - c % 8)) & 1) != 0 : row[c] >= spec.threshold;
      ink.on[static_cast<std::size_t>(r * ink.width + c)] = set ? 1 : 0;
    }
  }
  // Trim empty columns so that placement works on the visible ink.
  auto columnEmpty = [&](int c) {
    for (int r = 0; r < ink.rows; ++r) {
      if (ink.on[static_cast<std::size_t>(r * ink.width + c)] != 0) return false;
    }
    return true;
  };
  int first = 0;
  while (first < ink.width && columnEmpty(first)) ++first;
  int last = ink.width - 1;
  while (last >= first && columnEmpty(last)) --last;
  if (first > last) {
    ink.width = 0;
    ink.on.clear();
    return true;
  }
  std::vector<std::uint8_t> trimmed;
  const int width = last - first + 1;
  for (int r = 0; r < ink.rows; ++r) {
    for (int c = first; c <= last; ++c)
      trimmed.push_back(ink.on[static_cast<std::size_t>(r * ink.width + c)]);
  }
  ink.left += first;
  ink.width = width;
  ink.on = std::move(trimmed);
  return true;
}

struct Cell {
  int width = 0;
  std::vector<std::uint8_t> on;  // height x width
};

// Ink placed into a cell of the fixed width: the free columns are shared
// between the sides as the font's bearings share them, keeping one column
// free on the right so that neighbours never touch.
Cell Place(const Ink& ink, int width, int height, int baseline) {
  Cell cell{width, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0)};
  if (ink.width == 0) return cell;
  const int free = std::max(0, width - ink.width);
  const int rightBearing = std::max(0, ink.advance - ink.left - ink.width);
  const int leftBearing = std::max(0, ink.left);
  int x0 = leftBearing + rightBearing == 0
               ? free / 2
               : static_cast<int>(
                     std::lround(double(free) * leftBearing / (leftBearing + rightBearing)));
  x0 = std::clamp(x0, 0, std::max(0, free - 1));
  const int y0 = baseline - ink.top;
  for (int r = 0; r < ink.rows; ++r) {
    const int y = y0 + r;
    if (y < 0 || y >= height) continue;
    for (int c = 0; c < ink.width && x0 + c < width; ++c) {
      if (ink.on[static_cast<std::size_t>(r * ink.width + c)] != 0) {
        cell.on[static_cast<std::size_t>(y * width + x0 + c)] = 1;
      }
    }
  }
  return cell;
}

std::vector<std::uint8_t> BuildTable(FT_Face face, const FontSpec& spec) {
  // Each glyph is squeezed until its ink leaves one free column in its cell.
  std::array<Ink, kGlyphs> inks;
  int top = 0;
  int bottom = 0;
  for (int g = 0; g < kGlyphs; ++g) {
    const int width = spec.widths[static_cast<std::size_t>(g)];
    // Squeezing far thins the hinted stems, so a glyph that would need more
    // than that may fill its whole cell instead.
    double squeeze = 1.0;
    Ink ink;
    for (int tries = 0; tries < 40; ++tries) {
      if (!Render(face, spec, squeeze, kFirst + g, ink)) break;
      const int room = width > 3 && squeeze > kMildSqueeze ? width - 1 : width;
      if (ink.width <= room) break;
      squeeze *= 0.97;
    }
    // A glyph much narrower than its cell is widened until its ink leaves
    // one free column, so that words read evenly instead of in gaps.
    if (spec.widen && ink.width > 0 && width > 3 && squeeze >= 1.0) {
      for (double wider = 1.04; wider < kMostWidening; wider += 0.04) {
        Ink widened;
        if (!Render(face, spec, wider, kFirst + g, widened) || widened.width > width - 1) break;
        ink = widened;
      }
    }
    inks[static_cast<std::size_t>(g)] = ink;
    if (ink.width > 0) {
      top = std::max(top, ink.top);
      bottom = std::min(bottom, ink.top - ink.rows);
    }
  }
  // Baseline so that the tallest and deepest glyphs share the cell evenly.
  const int span = top - bottom;
  const int baseline = top + std::max(0, (spec.height - span) / 2);
  std::fprintf(stderr, "%s: ink rows %d above and %d below the baseline, baseline row %d of %d\n",
               spec.name, top, -bottom, baseline, spec.height);

  std::vector<std::uint8_t> table(kBitmapStart, 0);
  table[1] = static_cast<std::uint8_t>(spec.height);
  for (int g = 0; g < kGlyphs; ++g) {
    const int width = spec.widths[static_cast<std::size_t>(g)];
    const Cell cell = Place(inks[static_cast<std::size_t>(g)], width, spec.height, baseline);
    const std::size_t entry = 2 + 3 * static_cast<std::size_t>(g);
    table[entry] = static_cast<std::uint8_t>(width);
    table[entry + 1] = static_cast<std::uint8_t>(table.size());
    table[entry + 2] = static_cast<std::uint8_t>(table.size() >> 8);
    const std::size_t bits = static_cast<std::size_t>(width * spec.height);
    std::vector<std::uint8_t> bytes((bits + 7) / 8, 0);
    for (std::size_t b = 0; b < bits; ++b) {
      if (cell.on[b] != 0) bytes[b / 8] = static_cast<std::uint8_t>(bytes[b / 8] | (1u << (b % 8)));
    }
    table.insert(table.end(), bytes.begin(), bytes.end());
  }
  return table;
}

// Draws `text` from a finished table, as the controller reads it.
void Sample(const std::vector<std::uint8_t>& table, const char* text, int x, int y,
            std::vector<std::uint8_t>& rgb, int imageWidth, int imageHeight) {
  const int height = table[1];
  for (const char* p = text; *p != '\0'; ++p) {
    const std::size_t entry = 2 + 3 * static_cast<std::size_t>(*p - kFirst);
    const int width = table[entry];
    const std::size_t offset = table[entry + 1] | (table[entry + 2] << 8);
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        const std::size_t bit = static_cast<std::size_t>(r * width + c);
        if (((table[offset + bit / 8] >> (bit % 8)) & 1) == 0) continue;
        const int px = x + c;
        const int py = y + r;
        if (px < 0 || py < 0 || px >= imageWidth || py >= imageHeight) continue;
        const std::size_t at = (static_cast<std::size_t>(py) * imageWidth + px) * 3;
        rgb[at] = rgb[at + 1] = rgb[at + 2] = 0;
      }
    }
    x += width;
  }
}

bool WriteSample(const std::filesystem::path& file,
                 const std::array<std::vector<std::uint8_t>, 3>& tables, int scale) {
  static const char* const kLines[] = {
      " !\"#$%&'()*+,-./0123456789:;<=>?@",     "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`",
      "abcdefghijklmnopqrstuvwxyz{|}~",         "Main Page  Setup  Touch Screen to Continue",
      "Program - PR2392 2.54  100 %  -32768.0", "Hardware Password Program Locomotives",
  };
  constexpr int kWidth = 400;
  int height = 4;
  for (const auto& t : tables) height += (t[1] + 2) * 5 + 6;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth * height * 3), 0xFF);
  int y = 4;
  for (const auto& t : tables) {
    for (const char* line : kLines) {
      Sample(t, line, 4, y, rgb, kWidth, height);
      y += t[1] + 2;
    }
    y += 6;
  }
  std::vector<std::uint8_t> scaled(rgb.size() * static_cast<std::size_t>(scale * scale));
  const int sw = kWidth * scale;
  for (int py = 0; py < height * scale; ++py) {
    for (int px = 0; px < sw; ++px) {
      for (int k = 0; k < 3; ++k) {
        scaled[(static_cast<std::size_t>(py) * sw + px) * 3 + k] =
            rgb[(static_cast<std::size_t>(py / scale) * kWidth + px / scale) * 3 + k];
      }
    }
  }
  return zk::WritePng(file, sw, height * scale, scaled);
}

void WriteTable(std::ostream& out, const FontSpec& spec, const std::vector<std::uint8_t>& table) {
  out << "constexpr std::uint8_t k" << spec.name << "[] = {";
  for (std::size_t i = 0; i < table.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(table[i]) << ",";
  }
  out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path fonts = "/usr/share/fonts/truetype/dejavu";
  std::filesystem::path out;
  std::filesystem::path sample;
  int scale = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--fonts") {
      fonts = argv[i + 1];
    } else if (option == "--out") {
      out = argv[i + 1];
    } else if (option == "--sample") {
      sample = argv[i + 1];
    } else if (option == "--scale") {
      scale = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "zk-fontgen: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (out.empty() && sample.empty()) {
    std::fprintf(stderr,
                 "usage: zk-fontgen --fonts DIR --out FILE.cpp [--sample FILE.png] [--scale N]\n");
    return 2;
  }

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 1;
  std::array<std::vector<std::uint8_t>, 3> tables;
  for (std::size_t f = 0; f < kFonts.size(); ++f) {
    FT_Face face = nullptr;
    const std::string path = (fonts / kFonts[f].face).string();
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      std::fprintf(stderr, "zk-fontgen: cannot open %s\n", path.c_str());
      return 1;
    }
    tables[f] = BuildTable(face, kFonts[f]);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);

  if (!out.empty()) {
    std::ofstream file(out, std::ios::trunc);
    file << "// Glyph tables of the three built-in fonts, rendered from DejaVu Sans.\n"
            "// Generated; regenerate instead of editing:\n"
            "//   zk-fontgen --fonts "
         << fonts.string()
         << " --out src/ui/fonts/font_tables.cpp\n\n"
            "#include <cstdint>\n\n#include \"ui/fonts/fonts.h\"\n\nnamespace zk {\n\nnamespace "
            "{\n\n";
    for (std::size_t f = 0; f < kFonts.size(); ++f) WriteTable(file, kFonts[f], tables[f]);
    file << "}  // namespace\n\n";
    for (const auto& spec : kFonts) {
      file << "const std::span<const std::uint8_t> " << spec.name << "{k" << spec.name << "};\n";
    }
    file << "\n}  // namespace zk\n";
    if (!file.flush()) return 1;
  }
  if (!sample.empty() && !WriteSample(sample, tables, scale)) return 1;
  return 0;
}
