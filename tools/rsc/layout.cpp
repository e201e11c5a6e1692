/*
 * Turns one layout source into numbered tables of images, buttons, fields and bars, checks them,
 * and writes them as the stored binary file. ReadLayout hands each statement to Place, which files
 * the record under its number and refuses duplicates. Afterwards CheckDense rejects any unused
 * number, and alias targets are confirmed. CheckImageReferences runs across all layouts together,
 * because buttons may take images from the KE Common and KE Buttons layouts. LayoutFile writes the
 * tables behind four offsets in a fixed order.
 */
#include "layout.h"

#include <algorithm>

#include "text.h"

namespace zk::rsc {
namespace {

// Parses a comma list: vertical, centred and transparent set bits 0x01, 0x02 and 0x40, and any
// other item is read as an integer and ORed in, so "centred,4" gives 0x06. An empty list gives 0.
int Flags(const Statement& s) {
  int flags = 0;
  std::string list = s.Key("flags");
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string flag = list.substr(0, comma);
    // With no comma left, the item just taken was the last one.
    list = comma == std::string::npos ? "" : list.substr(comma + 1);
    if (flag == "vertical") {
      flags |= 0x01;
    } else if (flag == "centred") {
      flags |= 0x02;
    } else if (flag == "transparent") {
      flags |= 0x40;
    } else {
      flags |= ParseInt(flag, s.where);
    }
  }
  return flags;
}

template <typename T>
void Place(std::vector<T>& table, int number, T record, const Statement& s, const char* what) {
  if (number < 0 || number > 255) s.Fail(std::string(what) + " number out of range");
  if (static_cast<std::size_t>(number) >= table.size())
    table.resize(static_cast<std::size_t>(number) + 1);
  if (!table[static_cast<std::size_t>(number)].where.empty()) {
    s.Fail(std::string(what) + " " + std::to_string(number) + " is already defined at " +
           table[static_cast<std::size_t>(number)].where);
  }
  table[static_cast<std::size_t>(number)] = std::move(record);
}

template <typename T>
void CheckDense(const std::vector<T>& table, const Layout& layout, const char* what) {
  // Runs after every statement is read, because numbers may come in any order; images 0 and 2
  // without image 1 fail here on 1.
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The readers take records by number: a gap would read another record.
    if (table[i].where.empty()) {
      throw SourceError(layout.source.generic_string() + ": " + what + " " + std::to_string(i) +
                        " is missing (records are numbered without gaps)");
    }
  }
}

// Words 2 to 5 are x, y, width and height. For a bar, fontOrMaximum holds max (1 to 65535). For a
// field it holds the font number, medium by default, and the sample text must fit the width unless
// overflow=ok.
FieldRecord Field(const Statement& s, const Style& style, bool bar) {
  FieldRecord f;
  f.x = s.Int(2);
  f.y = s.Int(3);
  f.width = s.Int(4);
  f.height = s.Int(5);
  f.flags = Flags(s);
  // Colours default to the style's ink and page and are stored as 16-bit 565 values.
  f.foreground = To565(style.Colour(s.Key("fg", "ink"), s.where));
  f.background = To565(style.Colour(s.Key("bg", "page"), s.where));
  f.where = s.where;
  if (bar) {
    f.fontOrMaximum = s.KeyInt("max", 0);
    if (f.fontOrMaximum <= 0 || f.fontOrMaximum > 65535) s.Fail("a bar needs max=1..65535");
  } else {
    f.fontOrMaximum = FontNumber(s.Key("font", "medium"));
    if (f.fontOrMaximum < 0) s.Fail("unknown font '" + s.Key("font") + "'");
    f.sample = s.Key("sample");
    const int wide = TextWidth(f.fontOrMaximum, f.sample);
    if (wide > f.width && s.Key("overflow") != "ok") {
      s.Fail("sample text is " + std::to_string(wide) + " px, wider than the field");
    }
    // Only opaque fields (no 0x40 bit) with a positive height must fit the font; transparent
    // fields and those of zero height pass.
    if ((f.flags & 0x40) == 0 && f.height < FontHeight(f.fontOrMaximum) && f.height > 0) {
      s.Fail("an opaque field must be at least as high as its font");
    }
  }
  return f;
}

}  // namespace

// A number out of range gives null. An alias is followed, through chains too, to the entry that
// owns pixels, and an entry with neither an alias nor a picture gives null.
const Canvas* Layout::Image(int number) const {
  if (number < 0 || static_cast<std::size_t>(number) >= images.size()) return nullptr;
  const LayoutImage& entry = images[static_cast<std::size_t>(number)];
  if (entry.aliasOf >= 0) return Image(entry.aliasOf);
  return entry.picture ? &*entry.picture : nullptr;
}

Layout ReadLayout(const std::filesystem::path& root, const std::filesystem::path& file,
                  const Style& style) {
  Layout layout;
  layout.source = file;
  for (const Statement& s : ReadSource(root, file)) {
    const std::string& what = s.Word(0);
    if (what == "layout") {
      layout.name = s.Word(1);
    } else if (what == "image") {
      LayoutImage image;
      image.where = s.where;
      // An aliased image shares the pixels of the image numbered in word 3; otherwise word 2 names
      // the art and word 3 gives its size.
      if (s.Word(2) == "alias") {
        image.aliasOf = s.Int(3);
      } else {
        int w = 0, h = 0;
        ParseSize(s, s.Word(3), w, h);
        image.picture = MakeImage(s, s.Word(2), w, h, style);
      }
      Place(layout.images, s.Int(1), std::move(image), s, "image");
    } else if (what == "button") {
      // Words 2 to 5 are position and size; the source and image are set below.
      ButtonRecord b{s.Int(2), s.Int(3), s.Int(4), s.Int(5), 0, 0, s.where};
      const std::string& source = s.Word(6);
      if (source == "own") {
        b.source = 0;
      } else if (source == "common") {
        b.source = 1;
      } else if (source == "buttons") {
        b.source = 2;
      } else {
        s.Fail("image source must be own, common or buttons");
      }
      b.image = s.Int(7);
      Place(layout.buttons, s.Int(1), std::move(b), s, "button");
    } else if (what == "field") {
      Place(layout.fields, s.Int(1), Field(s, style, false), s, "field");
    } else if (what == "bar") {
      Place(layout.bars, s.Int(1), Field(s, style, true), s, "bar");
    } else {
      s.Fail("unknown statement '" + what + "'");
    }
  }
  // The checks run in this order so that Image walks only full tables.
  if (layout.name.empty()) throw SourceError(file.generic_string() + ": no 'layout NAME' line");
  CheckDense(layout.images, layout, "image");
  CheckDense(layout.buttons, layout, "button");
  CheckDense(layout.fields, layout, "field");
  CheckDense(layout.bars, layout, "bar");
  // LayoutFile relies on every alias ending at an entry with a picture, so a broken alias stops
  // the build here.
  for (const LayoutImage& image : layout.images) {
    if (image.aliasOf >= 0 && layout.Image(image.aliasOf) == nullptr) {
      throw SourceError(image.where + ": alias of an image that does not exist");
    }
  }
  return layout;
}

void CheckImageReferences(const std::vector<Layout>& layouts) {
  // Image count of the layout with that name, or 0 if there is none, so every button that names a
  // missing shared layout fails.
  auto count = [&](const std::string& name) -> std::size_t {
    for (const Layout& l : layouts) {
      if (l.name == name) return l.images.size();
    }
    return 0;
  };
  for (const Layout& l : layouts) {
    for (const ButtonRecord& b : l.buttons) {
      const std::size_t n =
          b.source == 0 ? l.images.size() : count(b.source == 1 ? "KE Common" : "KE Buttons");
      // A negative image number becomes a huge size_t and fails as well.
      if (static_cast<std::size_t>(b.image) >= n)
        throw SourceError(b.where + ": image number beyond its source");
    }
  }
}

// The body opens with four 4-byte offsets, low byte first, to the image index, buttons, fields and
// bars. setOffset stores the body's current size in a slot, so each offset counts from the body's
// start, before FileHeader is put in front.
Bytes LayoutFile(const Layout& layout) {
  Bytes data(16, 0);
  auto setOffset = [&](std::size_t slot) {
    const auto at = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
      data[slot + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(at >> (8 * i));
  };
  setOffset(0);
  // The index is a 16-bit count followed by one 4-byte offset per image, reserved now and filled
  // in after the pixels are written.
  const std::size_t index = data.size();
  PutU16(data, static_cast<std::uint32_t>(layout.images.size()));
  data.resize(data.size() + 4 * layout.images.size());
  std::vector<std::uint32_t> offsets(layout.images.size(), 0);
  for (std::size_t i = 0; i < layout.images.size(); ++i) {
    // Aliases write no pixels of their own.
    if (layout.images[i].aliasOf >= 0) continue;
    offsets[i] = static_cast<std::uint32_t>(data.size());
    PutImage(data, *layout.images[i].picture);
  }
  // Each entry gets the offset of the entry its alias chain ends at; if image 1 aliases image 0,
  // both index slots hold image 0's offset.
  for (std::size_t i = 0; i < layout.images.size(); ++i) {
    std::size_t target = i;
    while (layout.images[target].aliasOf >= 0)
      target = static_cast<std::size_t>(layout.images[target].aliasOf);
    const std::uint32_t at = offsets[target];
    for (int b = 0; b < 4; ++b)
      data[index + 2 + 4 * i + static_cast<std::size_t>(b)] =
          static_cast<std::uint8_t>(at >> (8 * b));
  }
  setOffset(4);
  // Each button is four 16-bit values, the source byte and a 16-bit image number: 11 bytes.
  PutU16(data, static_cast<std::uint32_t>(layout.buttons.size()));
  for (const ButtonRecord& b : layout.buttons) {
    PutU16(data, static_cast<std::uint16_t>(b.x));
    PutU16(data, static_cast<std::uint16_t>(b.y));
    PutU16(data, static_cast<std::uint16_t>(b.width));
    PutU16(data, static_cast<std::uint16_t>(b.height));
    data.push_back(static_cast<std::uint8_t>(b.source));
    PutU16(data, static_cast<std::uint16_t>(b.image));
  }
  // Fields and then bars, with the same 14-byte record: five 16-bit values, the flags, a zero byte
  // and two colours. Their offsets go in slots 8 and 12.
  for (const auto* table : {&layout.fields, &layout.bars}) {
    setOffset(table == &layout.fields ? 8 : 12);
    PutU16(data, static_cast<std::uint32_t>(table->size()));
    for (const FieldRecord& f : *table) {
      PutU16(data, static_cast<std::uint16_t>(f.x));
      PutU16(data, static_cast<std::uint16_t>(f.y));
      PutU16(data, static_cast<std::uint16_t>(f.width));
      PutU16(data, static_cast<std::uint16_t>(f.height));
      PutU16(data, static_cast<std::uint16_t>(f.fontOrMaximum));  // font in the low byte
      data.push_back(static_cast<std::uint8_t>(f.flags));
      data.push_back(0);
      PutU16(data, f.foreground);
      PutU16(data, f.background);
    }
  }
  Bytes out = FileHeader(layout.name, "Layout", "1.0");
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace zk::rsc
