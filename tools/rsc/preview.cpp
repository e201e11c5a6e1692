#include "preview.h"

#include <stdexcept>

#include "platform/png_writer.h"
#include "text.h"

namespace zk::rsc {
namespace {

namespace fs = std::filesystem;

void Png(const fs::path& file, const Canvas& c) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(c.Width()) * c.Height() * 3);
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) {
      // Through the 5-6-5 word, so the preview shows the controller's colours.
      std::uint8_t px[3];
      ColourToRgb(To565(c.At(x, y)), px);
      rgb.insert(rgb.end(), px, px + 3);
    }
  }
  if (!WritePng(file, c.Width(), c.Height(), rgb)) throw std::runtime_error(file.string() + ": cannot be written");
}

Rgb From565(std::uint16_t colour) {
  std::uint8_t px[3];
  ColourToRgb(colour, px);
  return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f};
}

void Box(Canvas& c, int x, int y, int w, int h) {
  const Rgb mark{0.9f, 0.2f, 0.7f};
  for (int i = 0; i < w; i += 2) {
    c.Set(x + i, y, mark);
    c.Set(x + i, y + h - 1, mark);
  }
  for (int j = 0; j < h; j += 2) {
    c.Set(x, y + j, mark);
    c.Set(x + w - 1, y + j, mark);
  }
}

void Label(Canvas& c, const FieldRecord& f, const std::string& text) {
  if ((f.flags & 0x40) == 0) c.FillRect(f.x, f.y, f.width, f.height, Solid(From565(f.background)));
  int x = f.x;
  if ((f.flags & 0x02) != 0) x = std::max(0, f.x + (f.width - TextWidth(f.fontOrMaximum, text)) / 2);
  DrawText(c, f.fontOrMaximum, x, f.y, text, From565(f.foreground));
}

const Canvas* Source(const std::vector<Layout>& layouts, const Layout& own, const ButtonRecord& b) {
  if (b.source == 0) return own.Image(b.image);
  const std::string name = b.source == 1 ? "KE Common" : "KE Buttons";
  for (const Layout& l : layouts) {
    if (l.name == name) return l.Image(b.image);
  }
  return nullptr;
}

// The screen as the page shows it, with each field's box outlined.
Canvas Screen(const std::vector<Layout>& layouts, const Layout& l, bool boxes) {
  Canvas c(320, 240, {1, 1, 1});
  for (const ButtonRecord& b : l.buttons) {
    if (const Canvas* image = Source(layouts, l, b); image != nullptr && b.width > 0) c.Paste(*image, b.x, b.y);
    if (b.source == 1 && b.image == 8) {
      // The battery level bar the controller paints over its symbol.
      c.FillRect(248, 5, 40, 14, Solid({0, 0, 0}));
      c.FillRect(248, 5, 30, 14, Solid({1, 1, 1}));
    }
  }
  for (const FieldRecord& f : l.fields) {
    Label(c, f, f.sample);
    if (boxes && f.width > 0) Box(c, f.x, f.y, f.width, f.height);
  }
  for (const FieldRecord& bar : l.bars) {
    c.FillRect(bar.x, bar.y, bar.width, bar.height, Solid(From565(bar.background)));
    const bool vertical = (bar.flags & 0x01) != 0;
    const int full = vertical ? bar.height : bar.width;
    const int filled = full * 2 / 3;
    if (vertical) {
      c.FillRect(bar.x, bar.y + bar.height - filled, bar.width, filled, Solid(From565(bar.foreground)));
    } else {
      c.FillRect(bar.x, bar.y, filled, bar.height, Solid(From565(bar.foreground)));
    }
  }
  return c;
}

}  // namespace

void WritePreviews(const fs::path& folder, const fs::path&, const std::vector<Layout>& layouts,
                   const HelpFileSource& help, const std::vector<std::pair<std::string, Canvas>>& pictures,
                   const Style& style) {
  fs::create_directories(folder);
  const Layout* helpPage = nullptr;
  for (const Layout& l : layouts) {
    if (l.name == "KE PageHelp") helpPage = &l;
    Png(folder / (l.name + ".png"), Screen(layouts, l, true));
    const fs::path images = folder / (l.name + " images");
    fs::create_directories(images);
    for (std::size_t i = 0; i < l.images.size(); ++i) {
      const Canvas* image = l.Image(static_cast<int>(i));
      if (image != nullptr && image->Width() > 0 && image->Height() > 0) {
        Png(images / ("image " + std::to_string(i) + ".png"), *image);
      }
    }
  }
  const fs::path topics = folder / "KE Help topics";
  fs::create_directories(topics);
  for (const HelpTopic& t : help.topics) {
    Canvas c = Screen(layouts, *helpPage, false);
    Label(c, helpPage->fields[0], "Help");
    Label(c, helpPage->fields[1], "Rev " + help.version);
    for (const HelpPicture& p : t.pictures) c.Paste(p.picture, p.x, p.y);
    for (const HelpText& x : t.texts) {
      FieldRecord f;
      f.x = x.x;
      f.y = x.y;
      f.width = x.width;
      f.height = x.height;
      f.fontOrMaximum = x.font;
      f.flags = x.flags;
      f.foreground = x.foreground;
      f.background = x.background;
      Label(c, f, x.text);
    }
    Png(topics / (t.name + ".png"), c);
  }
  for (const auto& [name, picture] : pictures) Png(folder / (name + ".png"), picture);
  Png(folder / "ZK-2 with blank screen area.png", DrawHandheld(style));
  Png(folder / "DI-1 Installed.png", DrawRadioInterface(style, true));
  Png(folder / "DI-1 Not Installed.png", DrawRadioInterface(style, false));
}

}  // namespace zk::rsc
