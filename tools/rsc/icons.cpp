/*
 * Draws a fixed set of named line icons onto a Canvas. Each icon is a lambda in a table that is
 * built once, on first use, and draws through a Pen. The Pen turns coordinates on a 24-unit grid
 * into canvas pixels, so one drawing serves every size. DrawIcon looks a name up, builds a fresh
 * Pen that puts the grid's centre at the requested point and scales it to the requested size, and
 * runs the lambda. IconNames lists the table's keys. A lambda may change the Pen's stroke width;
 * the new width holds only for that lambda's later strokes, because each call starts from a new
 * Pen.
 */
#include "icons.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace zk::rsc {
namespace {

// Maps design units to canvas pixels and offers the strokes icons are made of.
struct Pen {
  // The canvas every stroke goes to; the Pen only borrows it, so it must not outlive it.
  Canvas& c;
  // Pixel position of the grid's (0, 0) corner and the number of pixels per grid unit; every
  // coordinate, radius and width passed to the methods below is in units and is multiplied by k.
  float ox, oy, k;
  Rgb colour;
  // Lambdas assign it to change the weight of later strokes; Fill, Dot and Block never read it.
  float w = 2.0f;  // stroke width in units

  // Example: with ox = 76, oy = 76 and k = 2, the grid's centre (12, 12) maps to pixel (100, 100).
  Point P(float x, float y) const { return {ox + x * k, oy + y * k}; }
  Paint Ink() const { return rsc::Solid(colour); }
  void L(float x0, float y0, float x1, float y1) const {
    c.Line(P(x0, y0), P(x1, y1), w * k, Ink());
  }
  // Strokes an open line through the points in order; to close a shape, repeat the first point at
  // the end, as the locomotive and save outlines do.
  void Path(std::initializer_list<Point> pts) const {
    std::vector<Point> v;
    for (const Point& p : pts) v.push_back(P(p.x, p.y));
    c.Polyline(v, w * k, Ink());
  }
  // Fills the outlined polygon without stroking it, so the stroke width has no effect on it.
  void Fill(std::initializer_list<Point> pts) const {
    std::vector<Point> v;
    for (const Point& p : pts) v.push_back(P(p.x, p.y));
    c.FillPolygon(v, Ink());
  }
  // Circle outline of radius r units around (x, y), stroked w units wide.
  void Ring(float x, float y, float r) const {
    c.StrokeCircle(ox + x * k, oy + y * k, r * k, w * k, Ink());
  }
  void Dot(float x, float y, float r) const { c.FillCircle(ox + x * k, oy + y * k, r * k, Ink()); }
  // The angles go to Canvas::Arc unconverted, and sweeps past 360 are used, such as 120 to 420 for
  // the power icon.
  void Arc(float x, float y, float r, float a0, float a1) const {
    c.Arc(ox + x * k, oy + y * k, r * k, a0, a1, w * k, Ink());
  }
  // Grows the rectangle by half a stroke width on every side and grows the corner radius by the
  // same amount; with w = 2 and k = 1, Box(2, 6, 20, 13, 2) strokes a rectangle at (1, 5), 22 by
  // 15, with radius 3.
  void Box(float x, float y, float bw, float bh, float r) const {
    c.StrokeRoundRect(ox + (x - w / 2) * k, oy + (y - w / 2) * k, (bw + w) * k, (bh + w) * k,
                      (r + w / 2) * k, w * k, Ink());
  }
  // Filled at exactly the given box, with no growth for stroke width, since nothing is stroked.
  void Block(float x, float y, float bw, float bh, float r) const {
    c.FillRoundRect(ox + x * k, oy + y * k, bw * k, bh * k, r * k, Ink());
  }
};

// Degrees to radians, for std::cos and std::sin.
float Rad(float deg) {
  return deg * std::numbers::pi_v<float> / 180.0f;
}

// Draws n straight rays around (cx, cy), from radius r0 out to r1, the i-th at start + i * step
// degrees. Because y is subtracted, 0 degrees points right and 90 points up on the grid. With n =
// 1 and step 0 it draws a single ray, as the ditch icon does for each wheel.
void Rays(const Pen& p, float cx, float cy, float r0, float r1, int n, float start, float step) {
  for (int i = 0; i < n; ++i) {
    const float a = Rad(start + step * static_cast<float>(i));
    p.L(cx + r0 * std::cos(a), cy - r0 * std::sin(a), cx + r1 * std::cos(a), cy - r1 * std::sin(a));
  }
}

// The housing spans x to x + 9. With beams = 3 the beams run from x + 12 to x + 17 at y = 8, 12
// and 16, their ends moved by -1, 0 and +1 units so that they spread. beams is truncated to an
// int, and 0 draws the housing alone, as the dim icon does.
void Headlamp(const Pen& p, float x, float beams) {
  // A lamp housing facing right with its beams.
  p.Path({{x, 7}, {x + 6, 7}, {x + 9, 10}, {x + 9, 14}, {x + 6, 17}, {x, 17}, {x, 7}});
  for (int i = 0; i < static_cast<int>(beams); ++i) {
    const float y = 8.0f + 4.0f * static_cast<float>(i);
    p.L(x + 12, y, x + 17, y + (static_cast<float>(i) - 1.0f));
  }
}

// Built on the first call and kept for the program's life. The keys are string_views on string
// literals, so they stay valid, and so do the views IconNames hands out. The map orders the keys
// by character, and that is the order IconNames returns.
const std::map<std::string_view, std::function<void(Pen&)>>& Icons() {
  static const std::map<std::string_view, std::function<void(Pen&)>> icons = {
      {"home",
       [](Pen& p) {
         p.Path({{3, 12}, {12, 4}, {21, 12}});
         p.Path({{6, 10}, {6, 20}, {18, 20}, {18, 10}});
         p.Path({{10, 20}, {10, 14}, {14, 14}, {14, 20}});
       }},
      {"back",
       [](Pen& p) {
         p.Path({{10, 5}, {3, 12}, {10, 19}});
         p.L(3, 12, 21, 12);
       }},
      {"forward",
       [](Pen& p) {
         p.Path({{14, 5}, {21, 12}, {14, 19}});
         p.L(3, 12, 21, 12);
       }},
      {"help",
       [](Pen& p) {
         p.Ring(12, 12, 9.5f);
         p.Arc(12, 9.5f, 3.2f, -90, 180);
         p.L(12, 12.7f, 12, 14.5f);
         p.Dot(12, 17.5f, 1.3f);
       }},
      {"info",
       [](Pen& p) {
         p.Ring(12, 12, 9.5f);
         p.L(12, 11, 12, 17);
         p.Dot(12, 7.5f, 1.3f);
       }},
      {"setup",
       [](Pen& p) {
         // Gear: eight square teeth around a rim and a hub.
         for (int i = 0; i < 8; ++i) {
           // The teeth stand at 22.5 + 45 i degrees and run from radius 7 to 9.6. They use
           // Canvas::Line directly so that their 3.4-unit width is set without touching p.w; the
           // two rings after them still use the default 2.
           const float a = Rad(22.5f + 45.0f * static_cast<float>(i));
           const float c = std::cos(a), s = std::sin(a);
           p.c.Line(p.P(12 + 7.0f * c, 12 - 7.0f * s), p.P(12 + 9.6f * c, 12 - 9.6f * s),
                    3.4f * p.k, p.Ink());
         }
         p.Ring(12, 12, 6.5f);
         p.Ring(12, 12, 2.4f);
       }},
      {"tools",
       [](Pen& p) {
         // Spanner: a thick handle and an open head with its jaw up and right.
         p.w = 3.2f;
         // The handle takes the 3.2-unit width set just before it; the open head is then drawn at
         // 3.0.
         p.L(4.5f, 19.5f, 12.5f, 11.5f);
         p.w = 3.0f;
         p.Arc(15.5f, 8.5f, 4.2f, 95, 355);
       }},
      {"search",
       [](Pen& p) {
         p.Ring(10, 10, 6.5f);
         p.w = 3.0f;
         p.L(15, 15, 20.5f, 20.5f);
       }},
      {"locomotive",
       [](Pen& p) {
         // Side view: long hood, cab at the right, chimney, three wheels.
         p.Path({{2, 17}, {2, 10}, {13, 10}, {13, 4}, {22, 4}, {22, 17}, {2, 17}});
         // A smaller box drawn inside the cab part of the outline.
         p.Box(15.5f, 6.5f, 4, 3.5f, 0.5f);
         p.L(6, 10, 6, 6.5f);
         p.L(4.5f, 6, 7.5f, 6);
         // Everything after this line, here the three wheels, is stroked at 1.8 units instead of
         // 2.
         p.w = 1.8f;
         p.Ring(6, 20, 2.2f);
         p.Ring(12, 20, 2.2f);
         p.Ring(18, 20, 2.2f);
       }},
      {"turnout",
       [](Pen& p) {
         p.L(6, 22, 6, 2);
         p.L(12, 22, 12, 2);
         p.Path({{6, 22}, {6, 16}, {16, 4}, {16, 2}});
         p.Path({{12, 22}, {12, 16}, {22, 4}, {22, 2}});
       }},
      {"accessory",
       [](Pen& p) {
         // A signal mast with two lamps.
         p.Box(8, 2, 8, 14, 3);
         p.Dot(12, 6, 1.8f);
         p.Dot(12, 12, 1.8f);
         p.L(12, 16, 12, 22);
         p.L(7, 22, 17, 22);
       }},
      {"power",
       [](Pen& p) {
         // The arc runs 300 degrees, from 120 round to 420 (60 plus a full turn), leaving a
         // 60-degree gap beside the straight stroke drawn after it.
         p.Arc(12, 13, 8, 120, 420);
         p.L(12, 3, 12, 12);
       }},
      {"stop",
       [](Pen& p) {
         // An octagon with corners at 22.5 + 45 i degrees, 10 units out. Its points are mapped to
         // pixels here, so Canvas::Polyline is called directly rather than Path, which takes only
         // a braced list and maps the points itself.
         const float r = 10.0f;
         std::vector<Point> v;
         for (int i = 0; i < 8; ++i) {
           const float a = Rad(22.5f + 45.0f * static_cast<float>(i));
           v.push_back(p.P(12 + r * std::cos(a), 12 - r * std::sin(a)));
         }
         // Pushing the first corner again closes the outline.
         v.push_back(v.front());
         p.c.Polyline(v, p.w * p.k, p.Ink());
         p.L(8, 12, 16, 12);
       }},
      {"ok",
       [](Pen& p) {
         p.w = 2.6f;
         p.Path({{4, 12.5f}, {9.5f, 18}, {20, 6}});
       }},
      {"cancel",
       [](Pen& p) {
         p.w = 2.6f;
         p.L(5, 5, 19, 19);
         p.L(19, 5, 5, 19);
       }},
      {"backspace",
       [](Pen& p) {
         p.Path({{8, 5}, {21, 5}, {21, 19}, {8, 19}, {2, 12}, {8, 5}});
         p.L(11, 9, 17, 15);
         p.L(17, 9, 11, 15);
       }},
      {"shift",
       [](Pen& p) {
         p.Path({{12, 3}, {21, 12}, {16, 12}, {16, 20}, {8, 20}, {8, 12}, {3, 12}, {12, 3}});
       }},
      {"shift-on",
       [](Pen& p) {
         // The shift outline filled, with each point pushed about half a unit outward.
         p.Fill(
             {{12, 2}, {22, 12}, {16.5f, 12}, {16.5f, 20.5f}, {7.5f, 20.5f}, {7.5f, 12}, {2, 12}});
       }},
      {"space",
       [](Pen& p) {
         p.Path({{3, 12}, {3, 17}, {21, 17}, {21, 12}});
       }},
      {"trash",
       [](Pen& p) {
         p.L(3, 6, 21, 6);
         p.Path({{9, 6}, {9, 3}, {15, 3}, {15, 6}});
         p.Path({{5, 6}, {6.5f, 21}, {17.5f, 21}, {19, 6}});
         p.L(10, 10, 10, 17);
         p.L(14, 10, 14, 17);
       }},
      {"key",
       [](Pen& p) {
         p.Ring(7.5f, 12, 4.5f);
         p.L(12, 12, 22, 12);
         p.L(18, 12, 18, 16);
         p.L(21, 12, 21, 15);
       }},
      {"update",
       [](Pen& p) {
         p.L(12, 2, 12, 14);
         p.Path({{7, 9}, {12, 14}, {17, 9}});
         p.Path({{3, 15}, {3, 21}, {21, 21}, {21, 15}});
       }},
      {"upload",
       [](Pen& p) {
         p.L(12, 14, 12, 3);
         p.Path({{7, 8}, {12, 3}, {17, 8}});
         p.Path({{3, 15}, {3, 21}, {21, 21}, {21, 15}});
       }},
      {"dcc",
       [](Pen& p) {
         // Track seen from above: two rails over sleepers.
         p.L(2, 8, 22, 8);
         p.L(2, 16, 22, 16);
         p.w = 1.6f;
         // Sleepers at x = 4, 8, 12, 16 and 20, five in all, each 1.6 units wide.
         for (float x = 4; x <= 20; x += 4) p.L(x, 5, x, 19);
       }},
      {"clearlist",
       [](Pen& p) {
         p.L(3, 6, 14, 6);
         p.L(3, 12, 11, 12);
         p.L(3, 18, 9, 18);
         p.L(14, 12, 21, 19);
         p.L(21, 12, 14, 19);
       }},
      {"name",
       [](Pen& p) {
         p.Path({{4, 20}, {5, 15}, {16, 4}, {20, 8}, {9, 19}, {4, 20}});
         p.L(14, 6, 18, 10);
       }},
      {"keyboard",
       [](Pen& p) {
         p.Box(2, 6, 20, 13, 2);
         p.w = 1.8f;
         // Each key is a stroke only 0.1 units long, four per row, at x = 6, 10, 14 and 18.
         for (float x = 6; x <= 18; x += 4) p.L(x, 10, x + 0.1f, 10);
         for (float x = 6; x <= 18; x += 4) p.L(x, 13.5f, x + 0.1f, 13.5f);
         p.L(8, 16.5f, 16, 16.5f);
       }},
      {"sun",
       [](Pen& p) {
         p.Ring(12, 12, 4.5f);
         // Eight rays 45 degrees apart, from 7.5 to 10.5 units out, clear of the 4.5-unit ring.
         Rays(p, 12, 12, 7.5f, 10.5f, 8, 0, 45);
       }},
      {"sun-dim",
       [](Pen& p) {
         p.Ring(12, 12, 4);
         p.w = 1.6f;
         Rays(p, 12, 12, 6.5f, 8, 8, 0, 45);
       }},
      {"antenna",
       [](Pen& p) {
         p.L(12, 10, 12, 22);
         p.L(8, 22, 16, 22);
         p.Dot(12, 9, 1.8f);
         // Two pairs of arcs on opposite sides of the mast top, the first pair at radius 4.5 and
         // the second at 8.5.
         p.Arc(12, 9, 4.5f, -40, 40);
         p.Arc(12, 9, 4.5f, 140, 220);
         p.Arc(12, 9, 8.5f, -40, 40);
         p.Arc(12, 9, 8.5f, 140, 220);
       }},
      {"link",
       [](Pen& p) {
         p.Box(2, 8, 11, 8, 4);
         p.Box(11, 8, 11, 8, 4);
       }},
      {"unlink",
       [](Pen& p) {
         p.Path({{9, 8}, {6, 8}, {2, 12}, {6, 16}, {9, 16}});
         p.Path({{15, 8}, {18, 8}, {22, 12}, {18, 16}, {15, 16}});
         p.L(12, 3, 12, 6);
         p.L(12, 18, 12, 21);
       }},
      {"release",
       [](Pen& p) {
         // Open hand: the controller lets go of every product.
         p.Path({{7, 21}, {5, 13}, {5, 9}});
         p.L(8, 12, 8, 5);
         p.L(11.5f, 11, 11.5f, 3.5f);
         p.L(15, 11, 15, 4.5f);
         p.Path({{18, 12}, {18, 8}});
         p.Path({{18, 12}, {17, 18}, {14, 21}, {7, 21}});
       }},
      {"save",
       [](Pen& p) {
         p.Path({{3, 3}, {17, 3}, {21, 7}, {21, 21}, {3, 21}, {3, 3}});
         p.Path({{7, 3}, {7, 8}, {15, 8}, {15, 3}});
         p.Box(7, 13, 10, 8, 0);
       }},
      {"speaker",
       [](Pen& p) {
         p.Fill({{3, 9}, {7, 9}, {12, 4}, {12, 20}, {7, 15}, {3, 15}});
         p.Arc(13, 12, 4, -45, 45);
       }},
      {"speaker-loud",
       [](Pen& p) {
         p.Fill({{2, 9}, {6, 9}, {11, 4}, {11, 20}, {6, 15}, {2, 15}});
         p.Arc(12, 12, 4, -45, 45);
         p.Arc(12, 12, 8, -45, 45);
         p.Arc(12, 12, 12, -40, 40);
       }},
      {"mute",
       [](Pen& p) {
         p.Fill({{2, 9}, {6, 9}, {11, 4}, {11, 20}, {6, 15}, {2, 15}});
         p.L(15, 9, 21, 15);
         p.L(21, 9, 15, 15);
       }},
      {"bolt",
       [](Pen& p) {
         p.Fill({{14, 2}, {5, 14}, {11, 14}, {9, 22}, {19, 9}, {13, 9}, {14, 2}});
       }},
      {"bolt-small",
       [](Pen& p) {
         p.Fill({{13.5f, 6}, {8, 13.5f}, {11.5f, 13.5f}, {10.5f, 19}, {16.5f, 11}, {13, 11}});
       }},
      {"slow",
       [](Pen& p) {
         p.w = 2.6f;
         p.Path({{9, 5}, {16, 12}, {9, 19}});
       }},
      {"fast",
       [](Pen& p) {
         p.w = 2.4f;
         p.Path({{2, 5}, {9, 12}, {2, 19}});
         p.Path({{8.5f, 5}, {15.5f, 12}, {8.5f, 19}});
         p.Path({{15, 5}, {22, 12}, {15, 19}});
       }},
      {"plus",
       [](Pen& p) {
         p.w = 2.6f;
         p.L(12, 4, 12, 20);
         p.L(4, 12, 20, 12);
       }},
      {"minus",
       [](Pen& p) {
         p.w = 2.6f;
         p.L(4, 12, 20, 12);
       }},
      {"up",
       [](Pen& p) {
         p.Fill({{12, 5}, {21, 17}, {3, 17}});
       }},
      {"down",
       [](Pen& p) {
         p.Fill({{3, 7}, {21, 7}, {12, 19}});
       }},
      {"horn",
       [](Pen& p) {
         p.Path({{3, 10}, {8, 10}, {19, 4}, {19, 20}, {8, 14}, {3, 14}, {3, 10}});
         p.L(8, 10, 8, 14);
         p.L(21.5f, 8, 21.5f, 16);
       }},
      {"bell",
       [](Pen& p) {
         p.Path({{4, 18}, {6, 15}, {6, 10}});
         p.Arc(12, 10, 6, 0, 180);
         p.Path({{18, 10}, {18, 15}, {20, 18}, {4, 18}});
         p.Dot(12, 20.5f, 1.8f);
         p.L(12, 2, 12, 4);
       }},
      {"whistle",
       [](Pen& p) {
         p.Ring(9, 14, 6);
         p.Path({{9, 8}, {21, 8}, {21, 12}, {14.5f, 12}});
         p.Dot(9, 14, 1.5f);
       }},
      {"headlight", [](Pen& p) { Headlamp(p, 3, 3); }},
      {"backlight",
       [](Pen& p) {
         // The Headlamp housing mirrored to span x 12 to 21, with its beams on the left; Headlamp
         // itself only faces right.
         p.Path({{21, 7}, {15, 7}, {12, 10}, {12, 14}, {15, 17}, {21, 17}, {21, 7}});
         p.L(9, 8, 4, 7);
         p.L(9, 12, 3, 12);
         p.L(9, 16, 4, 17);
       }},
      {"dim",
       [](Pen& p) {
         Headlamp(p, 3, 0);
         p.w = 1.6f;
         p.L(15, 13, 20, 15);
         p.L(15, 16, 20, 19);
       }},
      {"beacon",
       [](Pen& p) {
         // Oscillating warning light: dome with sweeping rays.
         p.Arc(12, 15, 5, 0, 180);
         p.L(5, 15, 19, 15);
         p.L(5, 19, 19, 19);
         p.L(7, 15, 7, 19);
         p.L(17, 15, 17, 19);
         // Five rays at 20, 55, 90, 125 and 160 degrees, fanning over the dome.
         Rays(p, 12, 15, 8, 11, 5, 20, 35);
       }},
      {"ditch",
       [](Pen& p) {
         p.Ring(7, 15, 3.5f);
         p.Ring(17, 15, 3.5f);
         p.L(3, 8, 21, 8);
         p.w = 1.6f;
         // One ray per wheel (n = 1): leftward at 180 degrees from the left ring, rightward at 0
         // from the right ring.
         Rays(p, 7, 15, 5.5f, 7, 1, 180, 0);
         Rays(p, 17, 15, 5.5f, 7, 1, 0, 0);
       }},
      {"engine",
       [](Pen& p) {
         p.Box(4, 8, 13, 10, 1);
         p.L(8, 8, 8, 4);
         p.L(13, 8, 13, 4);
         p.L(6, 4, 15, 4);
         p.L(17, 11, 21, 11);
         p.L(21, 9, 21, 16);
         p.L(4, 13, 2, 13);
       }},
      {"coupler",
       [](Pen& p) {
         p.Path({{2, 9}, {9, 9}, {9, 15}, {2, 15}});
         p.Path({{22, 9}, {15, 9}, {15, 15}, {22, 15}});
         p.L(9, 12, 15, 12);
       }},
      {"brake",
       [](Pen& p) {
         p.Ring(12, 12, 6);
         p.Arc(12, 12, 9.5f, 120, 240);
         p.Arc(12, 12, 9.5f, -60, 60);
       }},
      {"smoke",
       [](Pen& p) {
         p.Box(8, 16, 8, 6, 1);
         p.Ring(9, 10, 3);
         p.Ring(14.5f, 7, 3.5f);
         p.Ring(18, 12.5f, 2.5f);
       }},
      {"cablight",
       [](Pen& p) {
         p.L(12, 2, 12, 6);
         p.Arc(12, 12, 6, 0, 180);
         p.L(5, 12, 19, 12);
         p.w = 1.6f;
         // Three rays at 240, 270 and 300 degrees; since y is subtracted, they point to larger y,
         // below the centre.
         Rays(p, 12, 13, 4, 8, 3, 240, 30);
       }},
      {"fan",
       [](Pen& p) {
         p.Ring(12, 12, 9.5f);
         p.Dot(12, 12, 1.8f);
         for (int i = 0; i < 3; ++i) {
           // Blades at 90, 210 and 330 degrees. Each arc is centred 3.5 units from the hub in its
           // blade's direction and sweeps 150 degrees from that angle.
           const float a = 90.0f + 120.0f * static_cast<float>(i);
           p.Arc(12 + 3.5f * std::cos(Rad(a)), 12 - 3.5f * std::sin(Rad(a)), 3.5f, a, a + 150);
         }
       }},
      {"bulb",
       [](Pen& p) {
         p.Arc(12, 10, 6.5f, -40, 220);
         p.Path({{7, 14.2f}, {9, 17}, {15, 17}, {17, 14.2f}});
         p.L(9.5f, 20, 14.5f, 20);
       }},
      {"onoff",
       [](Pen& p) {
         p.Box(2, 7, 20, 10, 5);
         p.Dot(17, 12, 3);
       }},
      {"uncouple",
       [](Pen& p) {
         p.Path({{2, 9}, {8, 9}, {8, 15}, {2, 15}});
         p.Path({{22, 9}, {16, 9}, {16, 15}, {22, 15}});
         p.L(12, 5, 12, 19);
       }},
      {"pantograph",
       [](Pen& p) {
         p.L(4, 4, 20, 4);
         p.Path({{12, 4}, {7, 12}, {12, 19}});
         p.Path({{12, 4}, {17, 12}, {12, 19}});
         p.L(5, 21, 19, 21);
       }},
      {"gear-shift",
       [](Pen& p) {
         p.Ring(6, 6, 2);
         p.Ring(18, 6, 2);
         p.Ring(6, 18, 2);
         p.L(6, 8, 6, 16);
         p.L(18, 8, 18, 12);
         p.L(6, 12, 18, 12);
       }},
      {"announce",
       [](Pen& p) {
         p.Box(8, 3, 8, 11, 4);
         p.Arc(12, 10, 7, 180, 360);
         p.L(12, 17, 12, 21);
         p.L(8, 21, 16, 21);
       }},
      {"busy",
       [](Pen& p) {
         p.Path({{6, 3}, {18, 3}, {6, 21}, {18, 21}, {6, 3}});
       }},
      {"question",
       [](Pen& p) {
         p.Arc(12, 8, 5, -90, 180);
         p.L(12, 13, 12, 15.5f);
         p.Dot(12, 20, 1.6f);
       }},
  };
  return icons;
}

}  // namespace

// k is pixels per grid unit, and the origin is 12 units up and left of (cx, cy). For size 48 at
// (100, 100), k = 2 and the origin is (76, 76), so default strokes are 4 px wide. An unknown name
// draws nothing.
bool DrawIcon(Canvas& canvas, std::string_view name, float cx, float cy, float size, Rgb colour) {
  const auto& icons = Icons();
  const auto it = icons.find(name);
  if (it == icons.end()) return false;
  const float k = size / 24.0f;
  Pen pen{canvas, cx - 12 * k, cy - 12 * k, k, colour};
  it->second(pen);
  return true;
}

std::vector<std::string_view> IconNames() {
  std::vector<std::string_view> names;
  // Names come out in the map's sorted order.
  for (const auto& [name, draw] : Icons()) names.push_back(name);
  return names;
}

}  // namespace zk::rsc
