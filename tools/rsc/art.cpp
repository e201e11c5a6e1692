/*
 * Renders resource images from source statements. A style file supplies named colours, and
 * MakeImage picks a drawing routine by kind: band, button, well, row, symbol, label, blank, or a
 * picture chosen by its art key. Each routine paints a new Canvas of the requested size from the
 * statement's keys and the style's colours. A Ctx pairs the statement with the style, so colour
 * names resolve and failures name the statement's place. Separately, the window pictures draw the
 * whole handheld, crop the radio interface out of it, and build the program icon with alpha
 * recovered from two renders.
 */
#include "art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "icons.h"
#include "text.h"

namespace zk::rsc {

// Each statement must read colour NAME #rrggbb, and a later statement with the same name replaces
// the earlier colour.
Style Style::Load(const std::filesystem::path& root, const std::filesystem::path& file) {
  Style style;
  for (const Statement& s : ReadSource(root, file)) {
    if (s.Word(0) != "colour") s.Fail("expected 'colour NAME #rrggbb'");
    const std::string& hex = s.Word(2);
    if (hex.size() != 7 || hex[0] != '#') s.Fail("colour must be #rrggbb");
    // Kept as the nearest 5-6-5 colour, so that flat areas of images and the
    // fields the controller fills in the same colour match exactly.
    style.colours_[s.Word(1)] = From565(
        To565(FromHex(static_cast<std::uint32_t>(ParseInt("0x" + hex.substr(1), s.where)))));
  }
  return style;
}

// A literal #rrggbb is snapped to 5-6-5 like the style colours, so a hex colour and a named one of
// the same value match. Anything else must be a name from the style file, or a SourceError names
// the place.
Rgb Style::Colour(const std::string& nameOrHex, const std::string& where) const {
  if (nameOrHex.size() == 7 && nameOrHex[0] == '#') {
    return From565(
        To565(FromHex(static_cast<std::uint32_t>(ParseInt("0x" + nameOrHex.substr(1), where)))));
  }
  const auto it = colours_.find(nameOrHex);
  if (it == colours_.end()) throw SourceError(where + ": unknown colour '" + nameOrHex + "'");
  return it->second;
}

namespace {

// Corner radius shared by every button face, so rows, slider thumbs and direction keys match plain
// buttons.
constexpr float kRadius = 6.0f;

// Binds the statement being drawn to the style, so colour lookups resolve names and report
// failures at the statement's place.
struct Ctx {
  const Statement& s;
  const Style& style;
  Rgb C(const std::string& name) const { return style.Colour(name, s.where); }
  // Reads a colour name or #rrggbb from the statement's key, or uses fallback when the key is
  // absent; both go through Style::Colour.
  Rgb Key(const std::string& key, const std::string& fallback) const {
    return C(s.Key(key, fallback));
  }
};

// The one button shape: rounded, a gentle top-to-bottom gradient, a darker
// rim, a light bevel along the top and a soft shadow line underneath.
void ButtonShape(Canvas& c, float x, float y, float w, float h, Rgb face, bool pressed = false) {
  // The face is 1.5 px shorter than h, so the shadow, drawn first and 1.5 px lower, shows along
  // the bottom edge.
  const float faceH = h - 1.5f;
  c.FillRoundRect(x + 0.5f, y + 1.5f, w - 1.0f, faceH, kRadius, Solid({0.55f, 0.58f, 0.62f}),
                  0.45f);
  // Pressing swaps the light and dark ends of the gradient, so the face looks pushed in rather
  // than raised.
  const Rgb top = pressed ? Darken(face, 0.12f) : Lighten(face, 0.16f);
  const Rgb bottom = pressed ? Lighten(face, 0.04f) : Darken(face, 0.12f);
  c.FillRoundRect(x, y, w, faceH, kRadius, Vertical(y, top, y + faceH, bottom));
  c.StrokeRoundRect(x, y, w, faceH, kRadius, 1.0f, Solid(Darken(face, 0.35f)), 0.9f);
  // The bevel runs only between the corner radii, so it stays on the straight part of the top
  // edge.
  if (!pressed) {
    c.Line({x + kRadius, y + 1.6f}, {x + w - kRadius, y + 1.6f}, 1.0f, Solid(Lighten(face, 0.55f)),
           0.55f);
  }
}

int Font(const Ctx& k, const std::string& fallback) {
  // Uses the statement's font key, or fallback when it has none. A name FontNumber does not know
  // gives a negative number and fails the statement.
  const int font = FontNumber(k.s.Key("font", fallback));
  if (font < 0) k.s.Fail("unknown font '" + k.s.Key("font") + "'");
  return font;
}

void Icon(Canvas& c, const Ctx& k, const std::string& name, float cx, float cy, float size,
          Rgb ink) {
  // An unknown icon name fails the statement instead of drawing nothing.
  if (!DrawIcon(c, name, cx, cy, size, ink)) k.s.Fail("unknown icon '" + name + "'");
}

// Icon and caption centred as a group; tall buttons stack them.
void IconAndCaption(Canvas& c, const Ctx& k, float x, float y, float w, float h, Rgb ink) {
  // Defaults depend on the face size. The medium font is used when h is at least 44 and the
  // caption is under 12 characters, and icon and caption stack when both are present and h is at
  // least 56. The icon size is 30 when stacked, else min(22, h - 10); an icon alone takes min(h -
  // 10, 30). So a 40 px button gets 22 beside a caption and 30 without one.
  const std::string icon = k.s.Key("icon");
  const std::string caption = k.s.Key("caption");
  const int font = Font(k, h >= 44 && caption.size() < 12 ? "medium" : "small");
  const int textW = TextWidth(font, caption);
  const int textH = FontHeight(font);
  const bool stacked = !icon.empty() && !caption.empty() && h >= 56;
  float iconSize = static_cast<float>(
      k.s.KeyInt("icon-size", stacked ? 30 : std::min(22, static_cast<int>(h) - 10)));
  if (caption.empty() && !k.s.Has("icon-size")) iconSize = std::min(h - 10.0f, 30.0f);
  if (stacked) {
    const float total = iconSize + 4.0f + static_cast<float>(textH);
    // Centres icon, 4 px gap and text as one block in the face, leaving out the 1.5 px shadow
    // strip. With h = 60, iconSize 30 and a font 14 px high, the total is 48 and the top sits 5.25
    // px down.
    const float top = y + (h - 1.5f - total) / 2.0f;
    Icon(c, k, icon, x + w / 2, top + iconSize / 2, iconSize, ink);
    DrawText(c, font, static_cast<int>(std::lround(x + (w - static_cast<float>(textW)) / 2)),
             static_cast<int>(std::lround(top + iconSize + 4.0f)), caption, ink);
    return;
  }
  // The 6 px gap is used only when both parts are drawn; a single part is centred alone.
  const float gap = (!icon.empty() && !caption.empty()) ? 6.0f : 0.0f;
  const float total = (icon.empty() ? 0.0f : iconSize) + gap + static_cast<float>(textW);
  float cx = x + (w - total) / 2.0f;
  // Left alignment starts the group 8 px inside the face instead of centring it.
  if (k.s.Has("align") && k.s.Key("align") == "left") cx = x + 8.0f;
  const float midY = y + (h - 1.5f) / 2.0f;
  if (!icon.empty()) {
    Icon(c, k, icon, cx + iconSize / 2, midY, iconSize, ink);
    cx += iconSize + gap;
  }
  if (!caption.empty()) {
    // Glyph cells carry descender room below the baseline: sit the text a
    // pixel lower than the cell's centre so capitals look centred.
    DrawText(c, font, static_cast<int>(std::lround(cx)),
             static_cast<int>(std::lround(midY - static_cast<float>(textH) / 2.0f + 1.0f)), caption,
             ink);
  }
}

Canvas Button(const Ctx& k, int w, int h) {
  // Defaults are a page background, a nav face and on-dark ink. The button is pressed only when
  // the pressed key is exactly yes.
  Canvas c(w, h, k.Key("bg", "page"));
  const float m = static_cast<float>(k.s.KeyInt("margin", 0));
  // The margin is taken from each side, so a 100 x 40 image with margin 4 gets a 92 x 32 face.
  const float fw = static_cast<float>(w) - 2 * m;
  const float fh = static_cast<float>(h) - 2 * m;
  const Rgb face = k.Key("style", "nav");
  ButtonShape(c, m, m, fw, fh, face, k.s.Key("pressed") == "yes");
  IconAndCaption(c, k, m, m, fw, fh, k.Key("ink", "on-dark"));
  return c;
}

// An inset field: where typed or changing text is shown.
void WellShape(Canvas& c, float x, float y, float w, float h, const Style& st,
               const std::string& where) {
  const Rgb fill = st.Colour("well", where);
  c.FillRoundRect(x, y, w, h, 4.0f, Solid(fill));
  c.StrokeRoundRect(x, y, w, h, 4.0f, 1.0f, Solid(st.Colour("well-edge", where)));
  c.Line({x + 3, y + 1.5f}, {x + w - 3, y + 1.5f}, 1.0f, Solid(Darken(fill, 0.10f)), 0.8f);
}

Canvas Well(const Ctx& k, int w, int h) {
  Canvas c(w, h, k.Key("bg", "page"));
  WellShape(c, 0, 0, static_cast<float>(w), static_cast<float>(h), k.style, k.s.where);
  // The caption is optional. It sits 6 px from the left, centred vertically, in ink-muted by
  // default.
  if (k.s.Has("caption")) {
    const int font = Font(k, "small");
    DrawText(c, font, 6, (h - FontHeight(font)) / 2, k.s.Key("caption"), k.Key("ink", "ink-muted"));
  }
  return c;
}

// A button on the left joined to a well on the right: a settings row whose
// value the page writes into the well.
Canvas Row(const Ctx& k, int w, int h) {
  Canvas c(w, h, k.Key("bg", "page"));
  // The well is drawn first and starts 8 px left of the split, so the button's rounded right end
  // covers the well's left end. With w = 300 the split is 100 and the well spans x 92 to 300.
  const float split = static_cast<float>(k.s.KeyInt("split", w / 3));
  WellShape(c, split - 8, 1, static_cast<float>(w) - split + 8, static_cast<float>(h) - 2.5f,
            k.style, k.s.where);
  ButtonShape(c, 0, 0, split, static_cast<float>(h), k.Key("style", "nav"));
  IconAndCaption(c, k, 0, 0, split, static_cast<float>(h), k.Key("ink", "on-dark"));
  return c;
}

// The title band: flat, with a thin accent line at its foot.
Canvas Band(const Ctx& k, int w, int h) {
  // The band colour fills the whole image and no bg key is read. The gradient covers all but the
  // bottom 2 rows, which hold the accent line.
  const Rgb band = k.C("band");
  Canvas c(w, h, band);
  c.FillRect(0, 0, static_cast<float>(w), static_cast<float>(h) - 2,
             Vertical(0, Lighten(band, 0.08f), static_cast<float>(h) - 2, band));
  c.FillRect(0, static_cast<float>(h) - 2, static_cast<float>(w), 2, Solid(k.C("accent")));
  if (k.s.Has("caption")) {
    const int font = Font(k, "medium");
    // Text is centred in the h - 2 rows above the accent, then moved down one row, and starts
    // text-x (default 8) from the left.
    DrawText(c, font, k.s.KeyInt("text-x", 8), (h - 2 - FontHeight(font)) / 2 + 1,
             k.s.Key("caption"), k.C("on-dark"));
  }
  return c;
}

Canvas Symbol(const Ctx& k, int w, int h) {
  Canvas c(w, h, k.Key("bg", "page"));
  // The icon size defaults to the shorter side. The disc is drawn only when a disc key is present,
  // with a radius half a pixel inside the shorter side.
  const float size = static_cast<float>(k.s.KeyInt("icon-size", std::min(w, h)));
  if (k.s.Has("disc")) {
    const Rgb disc = k.Key("disc", "nav");
    const float r = std::min(w, h) / 2.0f - 0.5f;
    c.FillCircle(w / 2.0f, h / 2.0f, r,
                 Vertical(0, Lighten(disc, 0.15f), static_cast<float>(h), Darken(disc, 0.1f)));
  }
  Icon(c, k, k.s.Key("icon"), w / 2.0f, h / 2.0f, size, k.Key("ink", "ink"));
  return c;
}

Canvas Label(const Ctx& k, int w, int h) {
  Canvas c(w, h, k.Key("bg", "page"));
  const int font = Font(k, "small");
  const std::string text = k.s.Key("caption");
  // Centred unless align is left; text wider than w gives a negative x.
  const int x = k.s.Key("align") == "left" ? 0 : (w - TextWidth(font, text)) / 2;
  DrawText(c, font, x, (h - FontHeight(font)) / 2, text, k.Key("ink", "ink-muted"));
  return c;
}

// ---- Pictures drawn by name -------------------------------------------------

void Battery(Canvas& c, const Ctx& k, bool empty) {
  // Frames the level bar the controller paints at a fixed place: 40 x 14 at
  // (3, 3) of this image when the record sits 3 pixels up and left of it.
  const Rgb frame = empty ? k.C("danger-light") : k.C("on-dark");
  // The black interior and the frame are fixed sizes. An empty battery turns the frame to the
  // danger colour and adds a red sliver at the left and a bolt in the middle.
  c.FillRect(2, 2, 42, 16, Solid({0, 0, 0}));
  c.StrokeRoundRect(1, 1, 44, 18, 2.5f, 1.3f, Solid(frame));
  c.FillRoundRect(45, 6, 3, 8, 1.0f, Solid(frame));
  if (empty) {
    c.FillRect(4, 5, 3, 10, Solid(k.C("danger-light")));
    DrawIcon(c, "bolt-small", 24, 10, 16, k.C("danger-light"));
  }
}

// Bar i is 4 + 4i px high (4, 8, 12, 16) at x = 2 + 5i, and all bars stand on row 18. The first
// lit bars take on and the rest a lightened band colour; cross adds a red X over the upper right.
void SignalBars(Canvas& c, const Ctx& k, int lit, Rgb on, bool cross) {
  const Rgb dim = Lighten(k.C("band"), 0.28f);
  for (int i = 0; i < 4; ++i) {
    const float bh = 4.0f + 4.0f * static_cast<float>(i);
    const float x = 2.0f + 5.0f * static_cast<float>(i);
    c.FillRoundRect(x, 18 - bh, 3.6f, bh, 0.8f, Solid(i < lit ? on : dim));
  }
  if (cross) {
    const Rgb red = k.C("danger-light");
    c.Line({14, 3}, {21, 10}, 2.0f, Solid(red));
    c.Line({21, 3}, {14, 10}, 2.0f, Solid(red));
  }
}

// The user-load meter: four rising bars on a light well, `lit` of them
// filled, the last one in the warning colour.
void LoadMeter(Canvas& c, const Ctx& k, int lit) {
  // The bars share the width inside a 3 px border. For a 30 x 22 image the step is 6, and the bars
  // are 4, 8, 12 and 16 px high, each 4 px wide with 2 px between.
  const float w = static_cast<float>(c.Width());
  const float h = static_cast<float>(c.Height());
  c.FillRoundRect(0, 0, w, h, 3, Solid(k.C("well")));
  c.StrokeRoundRect(0, 0, w, h, 3, 1.0f, Solid(k.C("well-edge")), 0.8f);
  const float step = (w - 6) / 4;
  for (int i = 0; i < 4; ++i) {
    const float bh = (h - 6) * static_cast<float>(i + 1) / 4;
    const Rgb on = i == 3 ? k.C("danger") : k.C("action");
    c.FillRoundRect(3 + step * static_cast<float>(i) + 1, h - 3 - bh, step - 2, bh, 0.8f,
                    Solid(i < lit ? on : Darken(k.C("well"), 0.12f)));
  }
}

void Lamp(Canvas& c, const Ctx& k, bool on) {
  const float w = static_cast<float>(c.Width());
  const float h = static_cast<float>(c.Height());
  // Off is the function face darkened by 45 %. The corner radius of h / 2 makes the lamp a pill
  // whatever its width.
  const Rgb glow = on ? k.C("lamp-on") : Darken(k.C("fn-face"), 0.45f);
  c.FillRoundRect(0, 0, w, h, h / 2, Vertical(0, Lighten(glow, on ? 0.35f : 0.1f), h, glow));
  c.StrokeRoundRect(0, 0, w, h, h / 2, 1.0f, Solid(Darken(glow, 0.4f)), 0.8f);
}

// The speed curve: one column per point, its grid line every 10 % where a
// point's mark centre sits (rows 6 + 15 k), and a guide down the middle
// that the marks repeat so that they sit on it without a seam.
void CurveGuide(Canvas& c, const Ctx& k) {
  // Column and point images both draw this guide at their centre x, so a point placed over a
  // column lines up with its guide.
  const float mid = static_cast<float>(c.Width()) / 2.0f;
  c.Line({mid, 0}, {mid, static_cast<float>(c.Height())}, 1.0f, Solid(k.C("well-edge")), 0.6f);
}

void CurveColumn(Canvas& c, const Ctx& k) {
  const float w = static_cast<float>(c.Width());
  for (int i = 0; i <= 10; ++i) {
    // The half-pixel offset puts each 1 px line exactly on row 6 + 15 i. Rows 6, 81 and 156 (0, 50
    // and 100 %) use the darker edge colour.
    const float y = 6.5f + 15.0f * static_cast<float>(i);
    const Rgb line = i % 5 == 0 ? k.C("well-edge") : k.C("well");
    c.Line({0, y}, {w, y}, 1.0f, Solid(line));
  }
  CurveGuide(c, k);
}

void CurvePoint(Canvas& c, const Ctx& k, bool selected) {
  CurveGuide(c, k);
  const float mid = static_cast<float>(c.Width()) / 2.0f;
  const Rgb fill = selected ? k.C("accent") : k.C("nav");
  // The selected mark is larger, with a radius of 5.8 px against 4.2 px, and is drawn in the
  // accent colour.
  c.FillCircle(mid, mid, selected ? 5.8f : 4.2f, Solid(fill));
  c.StrokeCircle(mid, mid, selected ? 5.8f : 4.2f, 1.0f, Solid(Darken(fill, 0.3f)), 0.8f);
}

void Busy(Canvas& c, const Ctx& k) {
  // The page animates 7 x 7 squares along rows 11-17, clearing behind them in
  // white: keep that lane white inside a light track.
  const Rgb edge = k.C("well-edge");
  // The outline spans rows 9 to 20 around the lane, and a short light bar sits above it in rows 4
  // and 5.
  c.StrokeRoundRect(0, 9, 30, 11, 3, 1.0f, Solid(edge));
  c.FillRect(3, 4, 24, 2, Solid(Lighten(k.C("nav"), 0.55f)));
}

// The x of the groove's centre, shared by track and thumb so the two line up.
constexpr float kTrackGroove = 51.0f;

// A groove 10 px wide, centred on kTrackGroove and fully rounded at its ends.
void SliderGroove(Canvas& c, const Ctx& k, float top, float bottom) {
  const Rgb well = k.C("well");
  c.FillRoundRect(kTrackGroove - 5, top, 10, bottom - top, 5, Solid(Darken(well, 0.12f)));
  c.StrokeRoundRect(kTrackGroove - 5, top, 10, bottom - top, 5, 1.0f, Solid(k.C("well-edge")));
}

void SliderTrack(Canvas& c, const Ctx& k) {
  const float h = static_cast<float>(c.Height());
  SliderGroove(c, k, 3, h - 3);
  // Ticks lie within the thumb's handle, so the thumb covers them exactly.
  for (int i = 0; i <= 10; ++i) {
    // Eleven ticks run from row 16 to 116, 10 px apart; every fifth is 10 px long and the rest 6
    // px. They start 9 px from the groove centre, so the longest reaches 19 px, inside the thumb's
    // 31 px half width.
    const float y = 16.0f + 10.0f * static_cast<float>(i);
    const float len = (i % 5 == 0) ? 10.0f : 6.0f;
    c.Line({kTrackGroove - 9 - len, y}, {kTrackGroove - 9, y}, 1.2f, Solid(k.C("ink-muted")));
    c.Line({kTrackGroove + 9, y}, {kTrackGroove + 9 + len, y}, 1.2f, Solid(k.C("ink-muted")));
  }
}

void SliderThumb(Canvas& c, const Ctx& k) {
  // The background is the track without its ticks, so a thumb drawn over the
  // track joins it without a seam.
  SliderGroove(c, k, -10, 30);
  const Rgb face = k.C("nav");
  ButtonShape(c, kTrackGroove - 31, 0, 62, 20, face);
  for (int i = -1; i <= 1; ++i) {
    const float x = kTrackGroove + 5.0f * static_cast<float>(i);
    c.Line({x, 5}, {x, 13}, 1.4f, Solid(Lighten(face, 0.6f)));
  }
}

// Radio waves spreading from a locomotive badge: frame f lights f + 1 rings.
void StartFrame(Canvas& c, const Ctx& k, int frame) {
  const float cx = static_cast<float>(c.Width()) / 2;
  const float cy = static_cast<float>(c.Height()) / 2;
  const Rgb on = k.C("nav");
  const Rgb off = k.C("well");
  c.FillCircle(cx, cy, 4, Solid(on));
  for (int i = 0; i < 3; ++i) {
    // The ring radii are 10, 19 and 28. Ring i is lit when i <= frame, and lit rings fade toward
    // the page colour by 25 % per ring, so in the third frame the outer ring is a half mix.
    const float r = 10.0f + 9.0f * static_cast<float>(i);
    const Rgb col = i <= frame ? Mix(on, k.C("page"), 0.25f * static_cast<float>(i)) : off;
    // Each ring is two 80-degree arcs, one on each side of the badge.
    c.Arc(cx, cy, r, -40, 40, 3.0f, Solid(col));
    c.Arc(cx, cy, r, 140, 220, 3.0f, Solid(col));
  }
}

// Letters of the product's name, drawn as strokes so the logo scales cleanly.
void Wordmark(Canvas& c, std::string_view text, float x, float y, float h, float stroke,
              const Paint& ink) {
  const float w = h * 0.62f;
  for (char ch : text) {
    auto P = [&](float u, float v) { return Point{x + u * w, y + v * h}; };
    std::vector<std::vector<Point>> strokes;
    switch (ch) {
      case 'Z':
        strokes = {{P(0, 0), P(1, 0), P(0, 1), P(1, 1)}};
        break;
      case 'K':
        strokes = {{P(0, 0), P(0, 1)}, {P(1, 0), P(0.05f, 0.58f)}, {P(0.36f, 0.42f), P(1, 1)}};
        break;
      case '-':
        strokes = {{P(0.1f, 0.56f), P(0.7f, 0.56f)}};
        break;
      case 'D':
        strokes = {{P(0, 0), P(0.55f, 0), P(1, 0.3f), P(1, 0.7f), P(0.55f, 1), P(0, 1), P(0, 0)}};
        break;
      case 'I':
        strokes = {{P(0.3f, 0), P(0.3f, 1)}};
        break;
      case '1':
        strokes = {{P(0.1f, 0.25f), P(0.55f, 0), P(0.55f, 1)}};
        break;
      case '2': {
        std::vector<Point> s;
        // Thirteen points on an ellipse in the upper 0.6 of the box, from angle pi down to -pi/4.
        // The arc passes over the top and curls down on the right, then the stroke runs to the
        // bottom-left and bottom-right corners.
        for (int i = 0; i <= 12; ++i) {
          const float a =
              std::numbers::pi_v<float> * (1.0f - static_cast<float>(i) / 12.0f * 1.25f);
          s.push_back(P(0.5f + 0.5f * std::cos(a), 0.3f - 0.3f * std::sin(a)));
        }
        s.push_back(P(0, 1));
        s.push_back(P(1, 1));
        strokes = {s};
        break;
      }
      default:
        break;
    }
    for (const auto& s : strokes) c.Polyline(s, stroke, ink);
    x += (ch == 'I' || ch == '1' ? w * 0.7f : ch == '-' ? w * 0.85f : w * 1.25f);
  }
}

void Splash(Canvas& c, const Ctx& k) {
  const float w = static_cast<float>(c.Width());
  const float h = static_cast<float>(c.Height());
  const Rgb band = k.C("band");
  c.FillRect(0, 0, w, h - 3, Vertical(0, Lighten(band, 0.12f), h - 3, Darken(band, 0.15f)));
  c.FillRect(0, h - 3, w, 3, Solid(k.C("accent")));
  // Rails running into the distance behind the name.
  const Rgb rail = Lighten(band, 0.22f);
  for (int i = 0; i < 7; ++i) {
    // Sleepers crowd toward the horizon: y rises by 1.6 i² and the half length shrinks by 12 each
    // time, so the seventh sits 57.6 px above the first.
    const float y = h - 8 - static_cast<float>(i * i) * 1.6f;
    const float half = 100.0f - static_cast<float>(i) * 12.0f;
    c.Line({250 - half * 0.55f, y}, {250 + half * 0.55f, y}, 1.5f, Solid(rail));
  }
  // Two rails run from x 195 and 305 at the foot toward x 240 and 260 at row 20, either side of
  // the sleepers' centre at x 250.
  c.Line({195, h - 6}, {240, 20}, 2.0f, Solid(rail));
  c.Line({305, h - 6}, {260, 20}, 2.0f, Solid(rail));
  Wordmark(c, "ZK-2", 22, 24, 40, 6.0f, Solid(k.C("on-dark")));
  DrawText(c, 0, 24, 74, "Hand Controller", Lighten(band, 0.7f));
  DrawIcon(c, "locomotive", 250, 46, 54, k.C("on-dark"));
}

// Product pictures: 240 x 90 on a light card.
void Card(Canvas& c, const Ctx& k) {
  const float w = static_cast<float>(c.Width());
  const float h = static_cast<float>(c.Height());
  // A white to light-grey gradient, with a faint shadow strip 14 px above the foot.
  c.FillRect(0, 0, w, h, Vertical(0, {1, 1, 1}, h, Darken(k.C("well"), 0.04f)));
  c.FillRoundRect(20, h - 14, w - 40, 6, 3, Solid({0.6f, 0.62f, 0.66f}), 0.25f);
}

// All sizes scale by s from a 44 x 74 body at (x, y), which holds a screen with an accent strip, a
// round control and a small light.
void Handset(Canvas& c, const Ctx& k, float x, float y, float s) {
  const Rgb body = k.C("body");
  c.FillRoundRect(x, y, 44 * s, 74 * s, 8 * s, Vertical(y, Lighten(body, 0.2f), y + 74 * s, body));
  c.FillRoundRect(x + 5 * s, y + 12 * s, 34 * s, 26 * s, 2 * s, Solid(k.C("band")));
  c.FillRect(x + 5 * s, y + 12 * s, 34 * s, 4 * s, Solid(k.C("accent")));
  c.FillCircle(x + 22 * s, y + 54 * s, 11 * s,
               Vertical(y + 43 * s, Lighten(body, 0.45f), y + 65 * s, body));
  c.StrokeCircle(x + 22 * s, y + 54 * s, 11 * s, 1.2f, Solid(Darken(body, 0.4f)));
  c.FillCircle(x + 34 * s, y + 6 * s, 2.6f * s, Solid(Lighten(body, 0.5f)));
}

void ProductController(Canvas& c, const Ctx& k) {
  Card(c, k);
  Handset(c, k, 30, 6, 1.02f);
  Wordmark(c, "ZK-2", 100, 22, 26, 4.0f, Solid(k.C("band")));
  DrawText(c, 1, 102, 56, "Hand Controller", k.C("ink-muted"));
}

void ProductLocomotive(Canvas& c, const Ctx& k) {
  Card(c, k);
  const Rgb body = k.C("nav");
  const Rgb dark = Darken(body, 0.45f);
  // A diesel locomotive side on: hood, cab, roof, bogies and rails.
  c.FillRoundRect(28, 32, 150, 34, 4, Vertical(32, Lighten(body, 0.2f), 66, Darken(body, 0.1f)));
  c.FillRoundRect(170, 20, 44, 46, 4, Vertical(20, Lighten(body, 0.2f), 66, Darken(body, 0.1f)));
  c.FillRoundRect(166, 16, 52, 6, 3, Solid(dark));
  c.FillRoundRect(178, 27, 14, 12, 2, Solid(Lighten(k.C("well"), 0.3f)));
  c.FillRoundRect(196, 27, 12, 12, 2, Solid(Lighten(k.C("well"), 0.3f)));
  c.FillRect(28, 52, 186, 4, Solid(k.C("accent")));
  // Six square louvres along the hood, 20 px apart.
  for (int i = 0; i < 6; ++i)
    c.FillRect(40.0f + 20.0f * static_cast<float>(i), 37, 10, 10, Solid(Darken(body, 0.2f)));
  c.FillRoundRect(20, 66, 202, 6, 2, Solid(dark));
  // Four wheels, two under each end, above a rail at row 84.
  for (float wx : {50.0f, 78.0f, 164.0f, 192.0f}) {
    c.FillCircle(wx, 76, 8, Solid({0.2f, 0.21f, 0.23f}));
    c.FillCircle(wx, 76, 3, Solid({0.6f, 0.62f, 0.65f}));
  }
  c.FillRect(8, 84, 224, 2.5f, Solid({0.45f, 0.46f, 0.5f}));
  c.FillCircle(216, 30, 3, Solid(k.C("lamp-on")));
}

void ProductUnknown(Canvas& c, const Ctx& k) {
  Card(c, k);
  // A grey disc with a question icon, and two lines of text to its right.
  c.FillCircle(64, 44, 30, Vertical(14, Lighten(k.C("off"), 0.2f), 74, k.C("off")));
  DrawIcon(c, "question", 64, 44, 40, k.C("on-dark"));
  DrawText(c, 0, 106, 26, "Not", k.C("ink"));
  DrawText(c, 0, 106, 46, "Recognized", k.C("ink"));
}

void ProductRepeater(Canvas& c, const Ctx& k) {
  Card(c, k);
  const Rgb body = k.C("body");
  c.FillRoundRect(40, 40, 64, 36, 6, Vertical(40, Lighten(body, 0.25f), 76, body));
  c.FillCircle(54, 58, 3, Solid(k.C("on")));
  c.FillRect(66, 56, 28, 3, Solid(Lighten(body, 0.5f)));
  c.Line({92, 40}, {92, 12}, 3.0f, Solid(Darken(body, 0.2f)));
  // Three arcs on each side of the mast tip, with radii 8, 16 and 24.
  for (int i = 0; i < 3; ++i) {
    const float r = 8.0f + 8.0f * static_cast<float>(i);
    c.Arc(92, 14, r, -35, 35, 2.4f, Solid(k.C("nav")));
    c.Arc(92, 14, r, 145, 215, 2.4f, Solid(k.C("nav")));
  }
  DrawText(c, 0, 134, 36, "Repeater", k.C("ink"));
}

// A layout module side on: a box with its status lamp, the icon of what it
// drives on a disc, its cable to the track, and what it is beside it
// (`caption` over `detail`).
void ProductModule(Canvas& c, const Ctx& k) {
  // Reads the icon, caption and detail keys, with the caption at (110, 26) in font 0 and the
  // detail at (111, 48) in font 1.
  Card(c, k);
  const Rgb body = k.C("body");
  c.FillRect(58, 70, 4, 12, Solid(Darken(body, 0.2f)));
  c.FillRect(8, 82, 224, 2.5f, Solid({0.45f, 0.46f, 0.5f}));
  c.FillRoundRect(22, 14, 76, 58, 7, Vertical(14, Lighten(body, 0.25f), 72, body));
  c.FillRect(28, 20, 64, 3, Solid(k.C("accent")));
  c.FillCircle(34, 62, 3, Solid(k.C("on")));
  c.FillCircle(60, 44, 17, Vertical(27, Lighten(k.C("nav"), 0.2f), 61, k.C("nav")));
  Icon(c, k, k.s.Key("icon"), 60, 44, 24, k.C("on-dark"));
  DrawText(c, 0, 110, 26, k.s.Key("caption"), k.C("ink"));
  DrawText(c, 1, 111, 48, k.s.Key("detail"), k.C("ink-muted"));
}

void Direction(Canvas& c, const Ctx& k, bool forward) {
  const float w = static_cast<float>(c.Width());
  const float h = static_cast<float>(c.Height());
  ButtonShape(c, 0, 0, w, h, k.C("nav"));
  // The arrow is centred on the face above the 1.5 px shadow strip and is 12 px shorter than the
  // image.
  DrawIcon(c, forward ? "forward" : "back", w / 2, (h - 1.5f) / 2, h - 12, k.C("on-dark"));
}

// Function pictures of "KE Buttons": a dark face with the icon in the upper
// part; the lower 14 rows stay plain for the name the pages write there, and
// the top-left corner for the state lamp.
void FunctionFace(Canvas& c, const Ctx& k) {
  const float w = static_cast<float>(c.Width());
  const float h = static_cast<float>(c.Height());
  ButtonShape(c, 0, 0, w, h, k.C("fn-face"));
  // The icon is centred 14 px from the top and is 24 px high, so it covers rows 2 to 26.
  Icon(c, k, k.s.Key("icon"), w / 2, 14, 24, k.C("on-dark"));
}

const std::map<std::string, std::function<void(Canvas&, const Ctx&)>>& Pictures() {
  // The map is built once, on first use. Entries that differ only in a parameter wrap the shared
  // routine in a lambda; link-lost lights no bars, so its on colour is not drawn.
  static const std::map<std::string, std::function<void(Canvas&, const Ctx&)>> art = {
      {"battery", [](Canvas& c, const Ctx& k) { Battery(c, k, false); }},
      {"battery-empty", [](Canvas& c, const Ctx& k) { Battery(c, k, true); }},
      {"link-ok", [](Canvas& c, const Ctx& k) { SignalBars(c, k, 4, k.C("on-light"), false); }},
      {"link-lost", [](Canvas& c, const Ctx& k) { SignalBars(c, k, 0, {}, true); }},
      {"link-connecting",
       [](Canvas& c, const Ctx& k) { SignalBars(c, k, 2, k.C("accent"), false); }},
      {"lamp-on", [](Canvas& c, const Ctx& k) { Lamp(c, k, true); }},
      {"lamp-off", [](Canvas& c, const Ctx& k) { Lamp(c, k, false); }},
      {"busy", Busy},
      {"curve-column", CurveColumn},
      {"curve-point", [](Canvas& c, const Ctx& k) { CurvePoint(c, k, false); }},
      {"curve-point-selected", [](Canvas& c, const Ctx& k) { CurvePoint(c, k, true); }},
      {"load-1", [](Canvas& c, const Ctx& k) { LoadMeter(c, k, 1); }},
      {"load-2", [](Canvas& c, const Ctx& k) { LoadMeter(c, k, 2); }},
      {"load-3", [](Canvas& c, const Ctx& k) { LoadMeter(c, k, 3); }},
      {"load-4", [](Canvas& c, const Ctx& k) { LoadMeter(c, k, 4); }},
      {"slider-track", SliderTrack},
      {"slider-thumb", SliderThumb},
      {"start-1", [](Canvas& c, const Ctx& k) { StartFrame(c, k, 0); }},
      {"start-2", [](Canvas& c, const Ctx& k) { StartFrame(c, k, 1); }},
      {"start-3", [](Canvas& c, const Ctx& k) { StartFrame(c, k, 2); }},
      {"splash", Splash},
      {"controller", ProductController},
      {"locomotive", ProductLocomotive},
      {"unknown", ProductUnknown},
      {"repeater", ProductRepeater},
      {"module", ProductModule},
      {"forward", [](Canvas& c, const Ctx& k) { Direction(c, k, true); }},
      {"reverse", [](Canvas& c, const Ctx& k) { Direction(c, k, false); }},
      {"function", FunctionFace},
  };
  return art;
}

}  // namespace

Canvas MakeImage(const Statement& s, const std::string& kind, int width, int height,
                 const Style& style) {
  // Zero-sized images pass this check, and the upper limit equals the 320 x 240 screen drawn in
  // DrawHandheld.
  if (width < 0 || height < 0 || width > 320 || height > 240) {
    s.Fail("image size must be within 320 x 240");
  }
  const Ctx k{s, style};
  if (kind == "band") return Band(k, width, height);
  if (kind == "button") return Button(k, width, height);
  if (kind == "well") return Well(k, width, height);
  if (kind == "row") return Row(k, width, height);
  if (kind == "symbol") return Symbol(k, width, height);
  if (kind == "label") return Label(k, width, height);
  // A blank image is one flat colour from the colour key, page by default.
  if (kind == "blank") return Canvas(width, height, k.Key("colour", "page"));
  if (kind == "picture") {
    const auto& art = Pictures();
    const auto it = art.find(s.Key("art"));
    if (it == art.end()) s.Fail("unknown picture art '" + s.Key("art") + "'");
    // The art paints over a canvas already filled with the bg colour, so areas the art leaves
    // alone show that colour.
    Canvas c(width, height, k.Key("bg", "page"));
    it->second(c, k);
    return c;
  }
  // Reached only for a kind that none of the branches above names.
  s.Fail("unknown image kind '" + kind + "'");
}

// ---- The window pictures ----------------------------------------------------

namespace {

struct Body {
  const Style& st;
  // Window pictures have no statement, so a failed colour lookup is reported against style.txt.
  Rgb C(const char* name) const { return st.Colour(name, "style.txt"); }
};

void Knob(Canvas& c, const Body& b, float cx, float cy, float r) {
  const Rgb metal = b.C("knob");
  // Recess in the body, knurled rim, then the dished cap lit from above.
  c.FillCircle(cx, cy + 2, r + 7, Solid({0, 0, 0}), 0.35f);
  c.FillCircle(cx, cy, r + 5, Solid(Darken(b.C("body"), 0.35f)));
  c.FillCircle(cx, cy, r, Vertical(cy - r, Lighten(metal, 0.25f), cy + r, Darken(metal, 0.35f)));
  // Seventy-two knurl lines, one every 5 degrees, from 7 px to 1 px inside the cap's rim.
  for (int i = 0; i < 72; ++i) {
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 36.0f;
    const Point p0{cx + (r - 7) * std::cos(a), cy + (r - 7) * std::sin(a)};
    const Point p1{cx + (r - 1) * std::cos(a), cy + (r - 1) * std::sin(a)};
    c.Line(p0, p1, 1.4f, Solid(Darken(metal, 0.45f)), 0.7f);
  }
  // The inner cap, 10 px inside the rim, has its gradient reversed so it looks dished.
  const float inner = r - 10;
  c.FillCircle(cx, cy, inner,
               Vertical(cy - inner, Darken(metal, 0.2f), cy + inner, Lighten(metal, 0.2f)));
  c.StrokeCircle(cx, cy, inner, 1.2f, Solid(Lighten(metal, 0.45f)), 0.8f);
  // Up and down marks on the cap, in the halves the mouse turns it with.
  const Rgb mark = b.C("on-dark");
  const float s = 13;
  // Triangles centred 44 px above and below the knob's centre; with r = 82 both lie on the inner
  // cap, the upper one pointing up and the lower one down.
  c.FillPolygon(
      std::vector<Point>{
          {cx, cy - 44 - s}, {cx + s, cy - 44 + s * 0.4f}, {cx - s, cy - 44 + s * 0.4f}},
      Solid(mark));
  c.FillPolygon(
      std::vector<Point>{
          {cx, cy + 44 + s}, {cx + s, cy + 44 - s * 0.4f}, {cx - s, cy + 44 - s * 0.4f}},
      Solid(mark));
  // A finger dimple in the middle of the cap.
  c.FillCircle(cx, cy, 9, Vertical(cy - 9, Darken(metal, 0.3f), cy + 9, Lighten(metal, 0.25f)));
}

void RoundKey(Canvas& c, const Body& b, float cx, float cy, float r, const char* icon,
              float iconSize) {
  const Rgb key = b.C("key-face");
  // A shadow, then a dark ring cut into the body, then the face; the stroke one pixel inside the
  // edge gives the key a light rim.
  c.FillCircle(cx, cy + 1.5f, r + 3, Solid({0, 0, 0}), 0.3f);
  c.FillCircle(cx, cy, r + 2, Solid(Darken(b.C("body"), 0.35f)));
  c.FillCircle(cx, cy, r, Vertical(cy - r, Lighten(key, 0.2f), cy + r, Darken(key, 0.15f)));
  c.StrokeCircle(cx, cy, r - 1, 1.0f, Solid(Lighten(key, 0.35f)), 0.6f);
  DrawIcon(c, icon, cx, cy, iconSize, b.C("on-dark"));
}

void RadioBadge(Canvas& c, const Body& b, bool installed) {
  // The radio interface plugs into the corner socket under its own cover.
  const float x = kRadioPictureX + 14;
  const float y = kRadioPictureY + 14;
  const Rgb face = installed ? b.C("key-face") : Darken(b.C("body"), 0.15f);
  if (installed) {
    c.FillRoundRect(x, y + 2, 62, 40, 7, Solid({0, 0, 0}), 0.35f);
    c.FillRoundRect(x, y, 62, 40, 7, Vertical(y, Lighten(face, 0.2f), y + 40, Darken(face, 0.1f)));
    // The antenna rises 9 px above the badge, past the top of the cover but still inside the 100 x
    // 80 crop.
    c.Line({x + 50, y + 2}, {x + 58, y - 9}, 3.0f, Solid(Lighten(face, 0.3f)));
    c.FillCircle(x + 58, y - 9, 2.6f, Solid(Lighten(face, 0.45f)));
    c.FillCircle(x + 12, y + 12, 3.5f, Solid(b.C("on-light")));
    c.FillCircle(x + 12, y + 12, 7, Solid(b.C("on-light")), 0.25f);
    Wordmark(c, "DI-1", x + 22, y + 8, 10, 1.8f, Solid(b.C("on-dark")));
    c.FillRect(x + 10, y + 27, 42, 2, Solid(Lighten(face, 0.4f)));
  } else {
    c.FillRoundRect(x, y, 62, 40, 7, Solid(Darken(b.C("body"), 0.25f)));
    // An empty socket shows ten vent dashes along the top and bottom edges, a dark slot and a
    // smaller, dimmer name mark.
    for (int i = 0; i < 10; ++i) {
      const float px = x + 4 + static_cast<float>(i) * 6;
      c.Line({px, y + 2}, {px + 3, y + 2}, 1.2f, Solid(Lighten(b.C("body"), 0.3f)));
      c.Line({px, y + 38}, {px + 3, y + 38}, 1.2f, Solid(Lighten(b.C("body"), 0.3f)));
    }
    c.FillRoundRect(x + 18, y + 16, 26, 8, 2, Solid({0.06f, 0.06f, 0.07f}));
    Wordmark(c, "DI-1", x + 22, y + 28, 7, 1.2f, Solid(Lighten(b.C("body"), 0.35f)));
  }
}

}  // namespace

Canvas DrawHandheld(const Style& style) {
  const Body b{style};
  // A 400 x 670 window picture. The black rectangle at (43, 120) is 320 x 240, the largest image
  // MakeImage accepts.
  Canvas c(400, 670, style.Colour("desk", "style.txt"));
  c.FillRect(0, 0, 400, 670, Vertical(0, Lighten(b.C("desk"), 0.1f), 670, b.C("desk")));
  const Rgb body = b.C("body");
  // Shadow, shell, and a lighter face plate inset in the shell.
  c.FillRoundRect(10, 14, 384, 654, 50, Solid({0, 0, 0}), 0.25f);
  c.FillRoundRect(6, 6, 388, 656, 48, Vertical(6, Lighten(body, 0.18f), 662, Darken(body, 0.2f)));
  c.StrokeRoundRect(6, 6, 388, 656, 48, 1.5f, Solid(Lighten(body, 0.35f)), 0.7f);
  c.FillRoundRect(16, 16, 368, 636, 40,
                  Vertical(16, Lighten(body, 0.08f), 652, Darken(body, 0.1f)));
  // Bezel around the touch screen.
  const Rgb bezel = b.C("bezel");
  c.FillRoundRect(29, 106, 348, 268, 12, Solid(Lighten(bezel, 0.25f)));
  c.FillRoundRect(31, 108, 344, 264, 11, Solid(bezel));
  c.FillRect(42, 119, 322, 242, Solid({0.02f, 0.02f, 0.02f}));
  c.FillRect(43, 120, 320, 240, Solid({0, 0, 0}));
  // Name plate, status light and speaker slots along the top.
  Wordmark(c, "ZK-2", 44, 56, 34, 5.0f, Solid(Lighten(body, 0.75f)));
  c.FillCircle(200, 40, 3, Solid(b.C("on-light")));
  c.FillCircle(200, 40, 6, Solid(b.C("on-light")), 0.2f);
  for (int i = 0; i < 5; ++i) {
    c.FillRoundRect(168.0f + static_cast<float>(i) * 14.0f, 66, 8, 26, 4,
                    Solid(Darken(body, 0.45f)));
  }
  RoundKey(c, b, 285, 75, 21, "home", 24);
  // Speed knob across the up and down areas, with a scale around it.
  const float kx = 202.5f;
  const float ky = 540;
  // Twenty-one ticks every 12 degrees from -120 to +120, measured from straight up; every fifth
  // (at -120, -60, 0, 60 and 120) is longer.
  for (int i = 0; i <= 20; ++i) {
    const float a = (-120.0f + 12.0f * static_cast<float>(i)) * std::numbers::pi_v<float> / 180.0f;
    const float r0 = 97;
    const float r1 = i % 5 == 0 ? 106.0f : 102.0f;
    c.Line({kx + r0 * std::sin(a), ky - r0 * std::cos(a)},
           {kx + r1 * std::sin(a), ky - r1 * std::cos(a)}, 2.0f, Solid(Lighten(body, 0.45f)));
  }
  Knob(c, b, kx, ky, 82);
  const std::string speed = "SPEED";
  // Text in font 1, centred under the knob at row 636.
  DrawText(c, 1, static_cast<int>(kx) - TextWidth(1, speed) / 2, 636, speed, Lighten(body, 0.4f));
  // Grip ridges along both sides where the hand holds the lower half.
  for (int i = 0; i < 9; ++i) {
    const float y = 430.0f + 16.0f * static_cast<float>(i);
    for (const float x : {22.0f, 366.0f}) {
      c.Line({x, y}, {x + 12, y}, 3.0f, Solid(Darken(body, 0.4f)));
      c.Line({x, y + 2}, {x + 12, y + 2}, 1.0f, Solid(Lighten(body, 0.2f)), 0.6f);
    }
  }
  // Upload key in the lower left corner.
  RoundKey(c, b, 44, 626, 18, "upload", 20);
  // Socket cover of the radio interface; the radio picture is drawn on it.
  c.FillRoundRect(kRadioPictureX + 8, kRadioPictureY + 8, 74, 52, 10, Solid(Darken(body, 0.3f)));
  c.StrokeRoundRect(kRadioPictureX + 8, kRadioPictureY + 8, 74, 52, 10, 1.0f,
                    Solid(Lighten(body, 0.25f)), 0.6f);
  // The handheld always shows the empty socket; DrawRadioInterface paints the chosen state over
  // it.
  RadioBadge(c, b, false);
  return c;
}

Canvas DrawRadioInterface(const Style& style, bool installed) {
  // Drawing the whole handheld first gives the crop the window's exact surroundings, so the
  // cropped picture matches the socket area pixel for pixel.
  Canvas whole = DrawHandheld(style);
  RadioBadge(whole, Body{style}, installed);
  return whole.Crop(kRadioPictureX, kRadioPictureY, 100, 80);
}

namespace {

// The icon on a 256-unit square, scaled by k.
void ProgramIconArt(Canvas& c, const Body& b, float k) {
  // Coordinates are on a 256-unit square scaled by k. From 48 px up (k * 256 >= 48) the rim
  // stroke, status light and inner knob discs are added, so a 32 px icon (k = 0.125) draws only
  // the larger shapes.
  const Rgb body = b.C("body");
  const auto box = [&](float x, float y, float w, float h, float r, const Paint& paint,
                       float alpha = 1.0f) {
    c.FillRoundRect(x * k, y * k, w * k, h * k, r * k, paint, alpha);
  };
  const auto disc = [&](float x, float y, float r, const Paint& paint, float alpha = 1.0f) {
    c.FillCircle(x * k, y * k, r * k, paint, alpha);
  };
  // The shadow sits 2 units right of and 6 units below the body.
  box(60, 12, 140, 242, 32, Solid({0, 0, 0}), 0.3f);
  box(58, 6, 140, 242, 32, Vertical(6 * k, Lighten(body, 0.22f), 248 * k, Darken(body, 0.2f)));
  const bool detailed = k * 256 >= 48;
  if (detailed) {
    c.StrokeRoundRect(58 * k, 6 * k, 140 * k, 242 * k, 32 * k, std::max(1.0f, 2 * k),
                      Solid(Lighten(body, 0.4f)), 0.6f);
  }
  // The screen showing a page: the title band, its accent line, two buttons.
  box(70, 34, 116, 92, 8, Solid(b.C("bezel")));
  box(78, 42, 100, 76, 2, Solid(b.C("page")));
  box(78, 42, 100, 20, 2, Solid(b.C("band")));
  box(78, 62, 100, 3, 0, Solid(b.C("accent")));
  box(86, 74, 84, 16, 4, Solid(b.C("nav")));
  box(86, 96, 84, 16, 4, Solid(b.C("action")));
  if (detailed) disc(128, 21, 3.5f, Solid(b.C("on-light")));
  // The speed knob in its recess.
  const Rgb metal = b.C("knob");
  disc(128, 190, 44, Solid(Darken(body, 0.4f)));
  disc(128, 190, 38, Vertical(152 * k, Lighten(metal, 0.3f), 228 * k, Darken(metal, 0.35f)));
  if (detailed) {
    disc(128, 190, 28, Vertical(162 * k, Darken(metal, 0.2f), 218 * k, Lighten(metal, 0.2f)));
    disc(128, 190, 8, Vertical(182 * k, Darken(metal, 0.3f), 198 * k, Lighten(metal, 0.25f)));
  }
}

}  // namespace

RgbaImage DrawProgramIcon(const Style& style, int size) {
  // Drawn once on black and once on white: what the ground shows through
  // gives each pixel's alpha, and the black one its colour.
  Canvas onBlack(size, size, {0, 0, 0});
  Canvas onWhite(size, size, {1, 1, 1});
  const float k = static_cast<float>(size) / 256.0f;
  ProgramIconArt(onBlack, Body{style}, k);
  ProgramIconArt(onWhite, Body{style}, k);
  RgbaImage image{size, size, {}};
  image.rgba.reserve(static_cast<std::size_t>(size) * size * 4);
  // Clamps to 0..1, then rounds to the nearest of 0..255.
  const auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Rgb dark = onBlack.At(x, y);
      const Rgb light = onWhite.At(x, y);
      // Over black, a pixel of colour C and coverage a shows aC, and over white aC + 1 - a, so the
      // mean difference is 1 - a. For a = 0.5 and C = 0.6: dark 0.3, light 0.8, through 0.5, alpha
      // 0.5, and the colour is 0.3 / 0.5 = 0.6.
      const float through = ((light.r - dark.r) + (light.g - dark.g) + (light.b - dark.b)) / 3.0f;
      const float alpha = std::clamp(1.0f - through, 0.0f, 1.0f);
      // Fully transparent pixels get unmix 0 and come out as black with alpha 0, instead of
      // dividing by zero.
      const float unmix = alpha > 0.0f ? 1.0f / alpha : 0.0f;
      image.rgba.insert(image.rgba.end(), {byte(dark.r * unmix), byte(dark.g * unmix),
                                           byte(dark.b * unmix), byte(alpha)});
    }
  }
  return image;
}

}  // namespace zk::rsc
