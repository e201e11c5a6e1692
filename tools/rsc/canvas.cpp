/*
 * Antialiased drawing for resource art: each shape turns into a signed-distance lambda that
 * Canvas::Shade evaluates at every pixel centre in a padded box, converting distance to coverage
 * and blending the shape's Paint into a float RGB buffer. Mix, Lighten and Darken interpolate
 * colours linearly, and Solid and Vertical build the Paints. When an image is finished, Pixels565
 * dithers the buffer into controller words through To565, and From565 reads one word back. Pixel
 * (x, y) covers x..x+1, so its centre is at x + 0.5.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk::rsc {

// t = 0 gives a and t = 1 gives b, with no clamping, so t outside 0..1 extrapolates; Mix(black,
// white, 0.25) is a grey of 0.25 in each channel.
Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Lighten(Rgb c, float t) {
  return Mix(c, {1, 1, 1}, t);
}
Rgb Darken(Rgb c, float t) {
  return Mix(c, {0, 0, 0}, t);
}

// Only the low 24 bits are read as 0xRRGGBB; 0xFF8000 gives r 1, g 128/255 and b 0.
Rgb FromHex(std::uint32_t rrggbb) {
  return {static_cast<float>((rrggbb >> 16) & 0xFF) / 255.0f,
          static_cast<float>((rrggbb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(rrggbb & 0xFF) / 255.0f};
}

// Each channel is clamped to 0..1 and rounded to the nearest of `levels` steps: 0..31 for red and
// blue, 0..63 for green; g = 0.5 gives lround(31.5) = 32.
std::uint16_t To565(Rgb c) {
  auto q = [](float v, int levels) {
    const float clamped = std::clamp(v, 0.0f, 1.0f);
    return static_cast<unsigned>(std::lround(clamped * static_cast<float>(levels - 1)));
  };
  // The controller's word carries blue in bits 15-11 and red in bits 4-0.
  return static_cast<std::uint16_t>((q(c.b, 32) << 11) | (q(c.g, 64) << 5) | q(c.r, 32));
}

Paint Solid(Rgb c) {
  return [c](float, float) { return c; };
}

// t is 0 at y0 and 1 at y1, clamped, so rows above y0 get the top colour and rows below y1 the
// bottom colour; with y1 <= y0 the paint is the top colour everywhere, and x is ignored.
Paint Vertical(float y0, Rgb top, float y1, Rgb bottom) {
  return [=](float, float y) {
    const float t = y1 > y0 ? std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
    return Mix(top, bottom, t);
  };
}

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

// Writes outside the canvas are dropped, so shapes may run past the edges.
void Canvas::Set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
}

// Alpha at or below zero leaves the pixel alone, and alpha above 1 is capped, so the pixel moves
// toward c by at most the whole way.
void Canvas::Blend(int x, int y, Rgb c, float alpha) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0.0f) return;
  Rgb& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
  p = Mix(p, c, std::min(alpha, 1.0f));
}

void Canvas::Shade(float x0, float y0, float x1, float y1,
                   const std::function<float(float, float)>& sdf, const Paint& paint, float alpha) {
  // The box grows by one pixel on each side and is clamped to the canvas, so the half-pixel rim
  // just outside the given bounds is still visited.
  const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int ix1 = std::min(width_ - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int iy1 = std::min(height_ - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = iy0; y <= iy1; ++y) {
    for (int x = ix0; x <= ix1; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      // A distance of -0.5 or less covers the pixel fully, +0.5 or more leaves it untouched, and a
      // centre exactly on the edge gets half; a distance of 0.2 gives coverage 0.3.
      const float coverage = std::clamp(0.5f - sdf(px, py), 0.0f, 1.0f);
      if (coverage > 0.0f) Blend(x, y, paint(px, py), coverage * alpha);
    }
  }
}

// The radius is capped at half the shorter side, and q measures how far the point lies beyond the
// inner rectangle shrunk by r. For a 10 by 10 box at the origin with r = 0, the centre (5, 5)
// gives qx = qy = -5, no outside part, and a distance of -5.
float SdRoundRect(float px, float py, float x, float y, float w, float h, float r) {
  r = std::min({r, w / 2, h / 2});
  const float cx = x + w / 2;
  const float cy = y + h / 2;
  const float qx = std::abs(px - cx) - (w / 2 - r);
  const float qy = std::abs(py - cy) - (h / 2 - r);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// The point is projected onto the line through a and b, and t is clamped to 0..1, so past either
// end the distance is to the nearer endpoint; a zero-length segment measures to a.
float SdSegment(float px, float py, Point a, Point b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// The size is the distance to the nearest edge, with j trailing i so the last vertex closes onto
// the first. The sign comes from an even-odd count of edges crossed by a ray toward +x, so a
// self-crossing outline follows the even-odd rule.
float SdPolygon(float px, float py, std::span<const Point> v) {
  float d = 1e9f;
  bool inside = false;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    d = std::min(d, SdSegment(px, py, v[j], v[i]));
    if (((v[i].y > py) != (v[j].y > py)) &&
        (px < (v[j].x - v[i].x) * (py - v[i].y) / (v[j].y - v[i].y) + v[i].x)) {
      inside = !inside;
    }
  }
  return inside ? -d : d;
}

void Canvas::FillRect(float x, float y, float w, float h, const Paint& paint) {
  FillRoundRect(x, y, w, h, 0.0f, paint);
}

void Canvas::FillRoundRect(float x, float y, float w, float h, float r, const Paint& paint,
                           float alpha) {
  Shade(
      x, y, x + w, y + h, [=](float px, float py) { return SdRoundRect(px, py, x, y, w, h, r); },
      paint, alpha);
}

void Canvas::StrokeRoundRect(float x, float y, float w, float h, float r, float width,
                             const Paint& paint, float alpha) {
  // The stroke is centred half a width inside the rectangle's edge.
  const float half = width / 2;
  Shade(
      x, y, x + w, y + h,
      [=](float px, float py) {
        // The inner rectangle and its radius shrink by half a width, so the band keeps the outer
        // corner radius r; with x = 0 and width 4 the band's centre line is x = 2 and it covers
        // 0..4.
        return std::abs(SdRoundRect(px, py, x + half, y + half, w - width, h - width, r - half)) -
               half;
      },
      paint, alpha);
}

void Canvas::FillCircle(float cx, float cy, float r, const Paint& paint, float alpha) {
  Shade(
      cx - r, cy - r, cx + r, cy + r,
      [=](float px, float py) { return std::hypot(px - cx, py - cy) - r; }, paint, alpha);
}

void Canvas::StrokeCircle(float cx, float cy, float r, float width, const Paint& paint,
                          float alpha) {
  // Padding the box by the full width is more than the half width the band reaches beyond r.
  const float e = r + width;
  Shade(
      cx - e, cy - e, cx + e, cy + e,
      [=](float px, float py) { return std::abs(std::hypot(px - cx, py - cy) - r) - width / 2; },
      paint, alpha);
}

void Canvas::Arc(float cx, float cy, float r, float a0, float a1, float width, const Paint& paint) {
  const float deg = std::numbers::pi_v<float> / 180.0f;
  // Screen y grows downward, so sin is subtracted to make positive angles go up.
  const Point p0{cx + r * std::cos(a0 * deg), cy - r * std::sin(a0 * deg)};
  const Point p1{cx + r * std::cos(a1 * deg), cy - r * std::sin(a1 * deg)};
  const float e = r + width;
  Shade(
      cx - e, cy - e, cx + e, cy + e,
      [=](float px, float py) {
        // atan2 gives -180..180, and 360 is added until the angle reaches a0, so a sweep past 0
        // works: with a0 = 300 and a1 = 420, a point at 10 degrees becomes 370 and is inside. If
        // a1 is below a0, only the two caps are drawn.
        float a = std::atan2(cy - py, px - cx) / deg;
        while (a < a0) a += 360.0f;
        if (a <= a1) return std::abs(std::hypot(px - cx, py - cy) - r) - width / 2;
        // Outside the sweep the arc ends in round caps.
        return std::min(std::hypot(px - p0.x, py - p0.y), std::hypot(px - p1.x, py - p1.y)) -
               width / 2;
      },
      paint);
}

void Canvas::Line(Point a, Point b, float width, const Paint& paint, float alpha) {
  // SdSegment ends in round caps of radius width / 2, and padding by a full width keeps them
  // inside the box.
  const float e = width;
  Shade(
      std::min(a.x, b.x) - e, std::min(a.y, b.y) - e, std::max(a.x, b.x) + e,
      std::max(a.y, b.y) + e,
      [=](float px, float py) { return SdSegment(px, py, a, b) - width / 2; }, paint, alpha);
}

namespace {

struct Box {
  float x0, y0, x1, y1;
};

// Reads points[0] unchecked; Polyline returns early on empty input and FillPolygon needs three
// points before calling this.
Box BoundingBox(std::span<const Point> points) {
  Box b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

}  // namespace

void Canvas::Polyline(std::span<const Point> points, float width, const Paint& paint) {
  if (points.empty()) return;
  const auto [x0, y0, x1, y1] = BoundingBox(points);
  // One shape for the whole run, so joints are not painted twice.
  const std::vector<Point> v(points.begin(), points.end());
  Shade(
      x0 - width, y0 - width, x1 + width, y1 + width,
      [v, width](float px, float py) {
        // With a single point the loop never runs, d stays huge and nothing is painted.
        float d = 1e9f;
        for (std::size_t i = 1; i < v.size(); ++i)
          d = std::min(d, SdSegment(px, py, v[i - 1], v[i]));
        return d - width / 2;
      },
      paint);
}

void Canvas::FillPolygon(std::span<const Point> points, const Paint& paint, float alpha) {
  // Fewer than three points enclose no area, so nothing is drawn.
  if (points.size() < 3) return;
  const auto [x0, y0, x1, y1] = BoundingBox(points);
  const std::vector<Point> v(points.begin(), points.end());
  // The box is not padded here, because Shade's own one-pixel margin already reaches the
  // antialiased rim.
  Shade(
      x0, y0, x1, y1, [v](float px, float py) { return SdPolygon(px, py, v); }, paint, alpha);
}

// The result starts white, and pixels where the window reaches past the source's right or bottom
// edge stay white.
Canvas Canvas::Crop(int x, int y, int w, int h) const {
  Canvas out(w, h, {1, 1, 1});
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      if (x + i < width_ && y + j < height_) out.Set(i, j, At(x + i, y + j));
    }
  }
  return out;
}

std::vector<std::uint16_t> Canvas::Pixels565() const {
  // Ordered dithering hides the steps 5-6-5 words leave in gradients. Its
  // offsets stay below half a step, so colours that 5-6-5 holds exactly (the
  // palette, and so every flat area) come out unchanged.
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<std::uint16_t> out;
  out.reserve(pixels_.size());
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Bayer entries 0..15 map to offsets from -0.46875 to +0.46875; dividing by 31 or 63 turns
      // them into less than half of one 5- or 6-bit step.
      const float t = (static_cast<float>(kBayer[y % 4][x % 4]) + 0.5f) / 16.0f - 0.5f;
      const Rgb p = At(x, y);
      out.push_back(To565({p.r + t / 31.0f, p.g + t / 63.0f, p.b + t / 31.0f}));
    }
  }
  return out;
}

// Undoes To565's layout, with red in the low five bits and blue in the top five; 0xFFFF reads back
// as white.
Rgb From565(std::uint16_t word) {
  return {static_cast<float>(word & 0x1F) / 31.0f, static_cast<float>((word >> 5) & 0x3F) / 63.0f,
          static_cast<float>(word >> 11) / 31.0f};
}

}  // namespace zk::rsc
