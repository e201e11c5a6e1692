#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace zk::rsc {

// Linear-ish RGB in 0..1 per channel; converted to the controller's 5-6-5 word
// (blue in the top bits) only when an image is written.
struct Rgb {
  float r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, float t);
Rgb Lighten(Rgb c, float t);
Rgb Darken(Rgb c, float t);
Rgb FromHex(std::uint32_t rrggbb);
std::uint16_t To565(Rgb c);
Rgb From565(std::uint16_t word);

struct Point {
  float x = 0, y = 0;
};

// A paint gives the colour at a point; most shapes use one colour or a
// vertical gradient between two.
using Paint = std::function<Rgb(float x, float y)>;
Paint Solid(Rgb c);
Paint Vertical(float y0, Rgb top, float y1, Rgb bottom);

// Antialiased drawing surface. Shapes are described by signed distance
// functions in pixel units; a pixel's coverage is taken at its centre from the
// distance, which gives clean edges at any size without supersampling.
class Canvas {
 public:
  Canvas(int width, int height, Rgb fill);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  void Set(int x, int y, Rgb c);
  void Blend(int x, int y, Rgb c, float alpha);

  // Paints every pixel whose centre lies inside sdf (distance < 0) within the
  // box, blending the half-pixel rim.
  void Shade(float x0, float y0, float x1, float y1, const std::function<float(float, float)>& sdf,
             const Paint& paint, float alpha = 1.0f);

  void FillRect(float x, float y, float w, float h, const Paint& paint);
  void FillRoundRect(float x, float y, float w, float h, float r, const Paint& paint,
                     float alpha = 1.0f);
  void StrokeRoundRect(float x, float y, float w, float h, float r, float width, const Paint& paint,
                       float alpha = 1.0f);
  void FillCircle(float cx, float cy, float r, const Paint& paint, float alpha = 1.0f);
  void StrokeCircle(float cx, float cy, float r, float width, const Paint& paint,
                    float alpha = 1.0f);
  // Arc from angle a0 to a1 (degrees, 0 = right, counter-clockwise on screen).
  void Arc(float cx, float cy, float r, float a0, float a1, float width, const Paint& paint);
  void Line(Point a, Point b, float width, const Paint& paint, float alpha = 1.0f);
  void Polyline(std::span<const Point> points, float width, const Paint& paint);
  void FillPolygon(std::span<const Point> points, const Paint& paint, float alpha = 1.0f);

  Canvas Crop(int x, int y, int w, int h) const;

  std::vector<std::uint16_t> Pixels565() const;

 private:
  int width_;
  int height_;
  std::vector<Rgb> pixels_;
};

// A picture with straight (not premultiplied) alpha: rows top-down, red,
// green, blue and alpha bytes for every pixel.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Signed distances used by the shapes and by art that combines them.
float SdRoundRect(float px, float py, float x, float y, float w, float h, float r);
float SdSegment(float px, float py, Point a, Point b);
float SdPolygon(float px, float py, std::span<const Point> points);

}  // namespace zk::rsc
