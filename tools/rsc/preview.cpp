/*
 * Renders review PNGs of what the controller would show, by running the controller's own storage,
 * drawing and widget code on the host. WritePreviews builds one Controller, which formats a file
 * system over a backing file that reads nothing, then copies in every .rsc and .img file of the
 * data folder. DrawLayout draws each layout onto its frame buffer and Shot saves it. DrawTopic
 * reuses the help page layout and then walks the records of the stored "KE Help" file. Png writes
 * the host-side Canvases (loose pictures, icon sheet, window artwork), either reduced to 16-bit
 * colour or at full depth.
 */
#include "preview.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "core/bytes.h"
#include "core/frame_buffer.h"
#include "icons.h"
#include "platform/png_writer.h"
#include "storage/file_system.h"
#include "storage/storage_file.h"
#include "storage/storage_image.h"
#include "text.h"
#include "ui/draw.h"
#include "ui/widget.h"

namespace zk::rsc {
namespace {

namespace fs = std::filesystem;

// Previews draw with the controller's own primitives and widget code from a
// storage that holds the data folder, so they show what the controller shows.
class NoStorageFile final : public StorageFile {
 public:
  // Reading yields no bytes and saving fails, so nothing reaches the storage image from a disk
  // file or goes back to one.
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return false; }
};

// Members are built in declaration order and later ones take references to earlier ones, so file,
// image, files, screen, drawing and widgets must keep this order.
struct Controller {
  NoStorageFile file;
  StorageImage image{file};
  FileSystem files{image};
  FrameBuffer screen;
  Drawing drawing{screen, files};
  Widgets widgets{drawing};

  // Mounting, formatting and servicing until idle leave an empty file system before anything is
  // stored; files are copied in the order directory_iterator yields them, which the standard
  // leaves unspecified.
  explicit Controller(const fs::path& dataFolder) {
    files.FsMount();
    files.FsFormat();
    files.FsServiceUntilIdle();
    for (const auto& entry : fs::directory_iterator(dataFolder)) {
      const auto ext = entry.path().extension();
      if (ext == ".rsc" || ext == ".img") Store(entry.path());
    }
    // A fixed level, so every battery indicator in the previews looks the same.
    widgets.BatteryLevel = 70;
  }

  // Copies a whole host file into one new controller file: FsCreateFile reserves its full size,
  // and a size it rejects stops the run with the path named.
  void Store(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    files.FsServiceUntilIdle();
    if (files.FsCreateFile(static_cast<std::uint32_t>(bytes.size())) != kFsOk) {
      throw std::runtime_error(path.string() + ": does not fit the storage");
    }
    files.FsServiceUntilIdle();
    for (std::size_t at = 0; at < bytes.size(); at += FileSystem::kMaxChunk) {
      // The last piece takes what is left: for a file of two and a half chunks, the writes are two
      // full chunks and then half a chunk.
      const std::size_t n = std::min<std::size_t>(FileSystem::kMaxChunk, bytes.size() - at);
      files.FsWriteFile(std::span<const std::uint8_t>(bytes).subspan(at, n));
      files.FsServiceUntilIdle();
    }
  }

  // Paints the whole 320 by 240 screen in 0xFFFF, white in RGB565, so nothing of the previous page
  // remains.
  void Clear() {
    drawing.SetCurrentColour(0xFFFF);
    drawing.FillRect(0, 0, 320, 240);
  }

  // A field's record outlined in dots, so its extent shows beside its text.
  void Outline(const Widget& w) {
    // Dots every second pixel on all four edges: for width 10 the top and bottom rows get x+0, x+2
    // up to x+8, and the last row and column stay inside the record.
    drawing.SetCurrentColour(To565({0.9f, 0.2f, 0.7f}));
    for (int i = 0; i < w.width; i += 2) {
      screen.SetPixel(w.x + i, w.y);
      screen.SetPixel(w.x + i, w.y + w.height - 1);
    }
    for (int j = 0; j < w.height; j += 2) {
      screen.SetPixel(w.x, w.y + j);
      screen.SetPixel(w.x + w.width - 1, w.y + j);
    }
  }

  // A bare widget: only position and image number are set, every other field keeps its default.
  void DrawOwnImage(int image, int x, int y) {
    Widget w;
    w.x = static_cast<std::int16_t>(x);
    w.y = static_cast<std::int16_t>(y);
    w.ImageNumber = static_cast<std::uint16_t>(image);
    widgets.DrawWidget(w);
  }
};

// With as565 each pixel goes through the canvas's 16-bit words and ColourToRgb, so the PNG shows
// the colours reduced to 16 bits; otherwise each float channel is clamped to 0..1 and rounded, so
// 0.5 becomes 128.
void Png(const fs::path& file, const Canvas& c, bool as565) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(c.Width()) * c.Height() * 3);
  const std::vector<std::uint16_t> words = as565 ? c.Pixels565() : std::vector<std::uint16_t>{};
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) {
      const Rgb p = c.At(x, y);
      std::uint8_t px[3];
      if (as565) {
        ColourToRgb(words[static_cast<std::size_t>(y) * c.Width() + x], px);
      } else {
        for (int i = 0; i < 3; ++i) {
          const float v = std::clamp((&p.r)[i], 0.0f, 1.0f);
          px[i] = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
        }
      }
      rgb.insert(rgb.end(), px, px + 3);
    }
  }
  if (!WritePng(file, c.Width(), c.Height(), rgb))
    throw std::runtime_error(file.string() + ": cannot be written");
}

// Saves the controller's frame buffer as drawn, without going through a Canvas.
void Shot(const fs::path& file, const Controller& c) {
  if (!WriteScreenPng(file, c.screen))
    throw std::runtime_error(file.string() + ": cannot be written");
}

// What the page itself draws besides its records, so the review sees the
// whole screen.
void PageExtras(Controller& c, const std::string& name) {
  if (name == "KE PageKeyboardAlphaNumeric") {
    const char* keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.";
    // 27 keys in rows of 10, cells 32 wide and 41 apart from y=60: key 12 ('M') is column 2, row
    // 1, so it sits at (64, 101) with its letter centred 11 pixels lower.
    for (int i = 0; i < 27; ++i) {
      const int x = 32 * (i % 10);
      const int y = 60 + 41 * (i / 10);
      c.DrawOwnImage(2, x, y);
      const char text[2] = {keys[i], 0};
      c.drawing.SetCurrentColour(0xFFFF);
      c.drawing.DrawText(kFontMedium, x, y + 11, text, 32, TextCentred);
    }
  } else if (name == "KE PageSliderAdjust") {
    c.DrawOwnImage(8, 109, 56);
    // The second image's y is (1000 - 650) / 10 + 62 = 97.
    c.DrawOwnImage(9, 109, (1000 - 650) / 10 + 62);
  } else if (name == "KE PageInformation") {
    const char* lines[3] = {"Are you sure you want to Clear the", " Active Loco List?", ""};
    for (int i = 0; i < 3; ++i) {
      Widget w;
      w.y = static_cast<std::int16_t>(115 + 18 * i);
      w.width = 320;
      w.height = 18;
      w.flags = TextCentred;
      w.foreground = 0xF800;
      w.background = 0xFFFF;
      c.widgets.DrawLabel(w, lines[i]);
    }
  }
}

// SetLayoutName selects whose records the Load*Widget calls read. Buttons come first, then the
// page's extras, then fields and bars on top. With samples false, fields are loaded but not drawn,
// as DrawTopic needs.
void DrawLayout(Controller& c, const Layout& l, bool samples) {
  c.widgets.SetLayoutName(l.name.c_str());
  c.Clear();
  for (std::size_t n = 0; n < l.buttons.size(); ++n) {
    Widget w;
    c.widgets.LoadButtonWidget(w, static_cast<int>(n));
    // Records without a size have no role on the screen: the pages only load them.
    if (w.width == 0) continue;
    // A common image 8 goes through DrawBatteryIndicator, which uses the fixed BatteryLevel.
    if (w.ImageSource == kImageSourceCommon && w.ImageNumber == 8) {
      c.widgets.DrawBatteryIndicator(true, w);
    } else {
      c.widgets.DrawWidget(w);
    }
  }
  PageExtras(c, l.name);
  for (std::size_t n = 0; n < l.fields.size(); ++n) {
    Widget w;
    c.widgets.LoadFieldWidget(w, static_cast<int>(n));
    if (!samples) continue;
    c.widgets.DrawLabel(w, l.fields[n].sample.c_str());
    if (w.width > 0) c.Outline(w);
  }
  for (std::size_t n = 0; n < l.bars.size(); ++n) {
    Widget w;
    c.widgets.LoadFieldWidget2(w, static_cast<int>(n));
    // Each bar is drawn two thirds full: a maximum of 300 draws 200.
    c.widgets.DrawBar(w, static_cast<std::uint32_t>(w.maximum) * 2 / 3);
  }
}

// A help topic as the help page shows it: its frame, then the topic's
// pictures and texts read from the stored help file.
void DrawTopic(Controller& c, const Layout& helpPage, const HelpFileSource& help,
               std::size_t topic) {
  DrawLayout(c, helpPage, false);
  const int file = c.files.FsFindFile("KE Help");
  // Topic offsets count from the end of the file's header, so every read adds data.
  const std::uint32_t data = static_cast<std::uint32_t>(c.files.FsHeaderLength(file));
  auto read = [&](std::uint32_t at, std::size_t n) {
    Bytes b(n);
    c.files.FsReadFile(file, data + at, b);
    return b;
  };
  for (std::size_t n = 0; n < 2; ++n) {
    Widget w;
    c.widgets.LoadFieldWidget(w, static_cast<int>(n));
    c.widgets.DrawLabel(w, n == 0 ? "Help" : ("Rev " + help.version).c_str());
  }
  // Topic entries are 36 bytes from byte 2, with the record offset at byte 32 of each: topic 1
  // reads 4 bytes at 2 + 36 + 32 = 70.
  const Bytes entry = read(2 + 36 * static_cast<std::uint32_t>(topic) + 32, 4);
  std::uint32_t at = GetU32(entry, 0);
  // Links not offered leave their buttons off the screen.
  const HelpTopic& t = help.topics[topic];
  // Link slot 0 maps to button 4 and slot 1 to button 3; an empty link has its button rectangle
  // painted white.
  for (int slot = 0; slot < 2; ++slot) {
    if (!t.links[slot].empty()) continue;
    const ButtonRecord& b = helpPage.buttons[slot == 0 ? 4 : 3];
    c.drawing.SetCurrentColour(0xFFFF);
    c.drawing.FillRect(b.x, b.y, b.width, b.height);
  }
  at += 64;
  // Records follow each other until a type byte other than 1 or 2. Type 1 is an image: a 9-byte
  // head and w*h 16-bit pixels, so a 10 by 4 image advances at by 9 + 80 = 89.
  for (;;) {
    const Bytes head = read(at, 17);
    if (head[0] == 1) {
      const int w = GetU16(head, 5);
      const int h = GetU16(head, 7);
      c.drawing.DrawImageBlock(file, data + at + 9, GetU16(head, 1), GetU16(head, 3), w, h);
      at += 9 + 2u * static_cast<std::uint32_t>(w * h);
    } else if (head[0] == 2) {
      Widget w;
      w.x = static_cast<std::int16_t>(GetU16(head, 1));
      w.y = static_cast<std::int16_t>(GetU16(head, 3));
      w.width = static_cast<std::int16_t>(GetU16(head, 5));
      w.height = static_cast<std::int16_t>(GetU16(head, 7));
      w.font = head[9];
      w.flags = head[11];
      w.foreground = GetU16(head, 13);
      w.background = GetU16(head, 15);
      // Text is up to 80 bytes, ending at the first zero; at then skips head, text and terminator,
      // so "Go" advances 17 + 2 + 1 = 20.
      const Bytes text = read(at + 17, 80);
      std::string s;
      for (std::uint8_t ch : text) {
        if (ch == 0) break;
        s += static_cast<char>(ch);
      }
      c.widgets.DrawLabel(w, s.c_str());
      at += 17 + static_cast<std::uint32_t>(s.size()) + 1;
    } else {
      break;
    }
  }
}

// Every icon at the two sizes the pages use most, with its name.
Canvas IconSheet(const Style& style) {
  // Eight icons to a row in 80 by 72 cells on a white sheet: 20 icons need 3 rows, giving 640 by
  // 216 pixels.
  const auto names = IconNames();
  const int columns = 8;
  const int rows = static_cast<int>((names.size() + columns - 1) / columns);
  Canvas sheet(columns * 80, rows * 72, {1, 1, 1});
  const Rgb ink = style.Colour("nav", "style.txt");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const float x = static_cast<float>(static_cast<int>(i) % columns * 80);
    const float y = static_cast<float>(static_cast<int>(i) / columns * 72);
    DrawIcon(sheet, names[i], x + 20, y + 26, 24, ink);
    DrawIcon(sheet, names[i], x + 56, y + 26, 40, ink);
    const std::string name(names[i]);
    DrawText(sheet, 1, static_cast<int>(x) + (80 - TextWidth(1, name)) / 2,
             static_cast<int>(y) + 52, name, style.Colour("ink-muted", "style.txt"));
  }
  return sheet;
}

}  // namespace

void WritePreviews(const fs::path& folder, const fs::path& dataFolder,
                   const std::vector<Layout>& layouts, const HelpFileSource& help,
                   const std::vector<std::pair<std::string, Canvas>>& pictures,
                   const Style& style) {
  fs::create_directories(folder);
  // The controller object is large: keep it off the stack.
  auto c = std::make_unique<Controller>(dataFolder);
  const Layout* helpPage = nullptr;
  for (const Layout& l : layouts) {
    // With several such layouts the last is used; with none, the topics folder is still created
    // but stays empty.
    if (l.name == "KE PageHelp") helpPage = &l;
    DrawLayout(*c, l, true);
    Shot(folder / (l.name + ".png"), *c);
    const fs::path images = folder / (l.name + " images");
    fs::create_directories(images);
    for (std::size_t i = 0; i < l.images.size(); ++i) {
      const Canvas* image = l.Image(static_cast<int>(i));
      // Entries that are missing or have a zero side get no file, and file names keep the index,
      // so gaps show.
      if (image != nullptr && image->Width() > 0 && image->Height() > 0) {
        Png(images / ("image " + std::to_string(i) + ".png"), *image, true);
      }
    }
  }
  const fs::path topics = folder / "KE Help topics";
  fs::create_directories(topics);
  for (std::size_t t = 0; t < help.topics.size() && helpPage != nullptr; ++t) {
    DrawTopic(*c, *helpPage, help, t);
    Shot(topics / (help.topics[t].name + ".png"), *c);
  }
  for (const auto& [name, picture] : pictures) Png(folder / (name + ".png"), picture, true);
  Png(folder / "icons.png", IconSheet(style), false);
  // The window pictures are 24-bit bitmaps: shown at full depth.
  Png(folder / "ZK-2 with blank screen area.png", DrawHandheld(style), false);
  Png(folder / "DI-1 Installed.png", DrawRadioInterface(style, true), false);
  Png(folder / "DI-1 Not Installed.png", DrawRadioInterface(style, false), false);
}

}  // namespace zk::rsc
