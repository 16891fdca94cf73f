// The shared drawing kit of the image generator: colours, a premultiplied canvas, signed
// distance shapes (negative inside) and the painter that turns them into anti-aliased pixels,
// and smooth value noise. Every picture family draws with these alone.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/png_io.h"

namespace img {

inline constexpr float kPi = 3.14159265358979f;

// Colours and the canvas

struct Col {
  float r = 0, g = 0, b = 0, a = 1;  // 0 to 1, straight alpha
};

inline Col Rgb(int r, int g, int b, float a = 1) { return {r / 255.f, g / 255.f, b / 255.f, a}; }
inline Col Mix(Col x, Col y, float t) {
  t = std::clamp(t, 0.f, 1.f);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}
inline Col Scale(Col c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
inline float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3 - 2 * t);
}

// Premultiplied float RGBA, composited with "over".
struct Canvas {
  int w, h;
  std::vector<float> px;
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0.f) {}

  void Over(int x, int y, Col c, float coverage) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const float a = std::clamp(c.a * coverage, 0.f, 1.f);
    if (a <= 0) return;
    float* p = &px[(size_t(y) * w + x) * 4];
    const float keep = 1 - a;
    p[0] = std::clamp(c.r, 0.f, 1.f) * a + p[0] * keep;
    p[1] = std::clamp(c.g, 0.f, 1.f) * a + p[1] * keep;
    p[2] = std::clamp(c.b, 0.f, 1.f) * a + p[2] * keep;
    p[3] = a + p[3] * keep;
  }

  cv::plat::RgbaImage ToImage() const {
    cv::plat::RgbaImage out{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      const float a = px[i * 4 + 3];
      const int a8 = int(std::lround(std::clamp(a, 0.f, 1.f) * 255));
      if (a8 == 0) continue;  // transparent: stays (0, 0, 0, 0)
      std::array<int, 3> c{};
      for (int k = 0; k < 3; ++k) {
        c[k] = int(std::lround(std::clamp(px[i * 4 + k] / a, 0.f, 1.f) * 255));
      }
      // Pure black would vanish under the mask; the darkest visible colour is (1, 1, 1).
      if (c[0] == 0 && c[1] == 0 && c[2] == 0) c = {1, 1, 1};
      for (int k = 0; k < 3; ++k) out.pixels[i * 4 + k] = uint8_t(c[k]);
      out.pixels[i * 4 + 3] = uint8_t(a8);
    }
    return out;
  }
};

// Signed distances (negative inside), in pixels of the area being drawn

struct V {
  float x, y;
};
inline V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
inline V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
inline V operator*(V a, float s) { return {a.x * s, a.y * s}; }
inline float Dot(V a, V b) { return a.x * b.x + a.y * b.y; }
inline float Len(V a) { return std::sqrt(Dot(a, a)); }
inline V Rot(V p, float degrees) {
  const float r = degrees * kPi / 180, c = std::cos(r), s = std::sin(r);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

using Sdf = std::function<float(V)>;
using Fill = std::function<Col(V)>;

inline float Circle(V p, V c, float r) { return Len(p - c) - r; }
inline float Box(V p, V c, V half, float radius = 0) {
  const V d = {std::fabs(p.x - c.x) - half.x + radius, std::fabs(p.y - c.y) - half.y + radius};
  const V outside = {std::max(d.x, 0.f), std::max(d.y, 0.f)};
  return Len(outside) + std::min(std::max(d.x, d.y), 0.f) - radius;
}
inline float Segment(V p, V a, V b, float r) {
  const V pa = p - a, ba = b - a;
  const float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.f, 1.f);
  return Len(pa - ba * h) - r;
}
inline float Polyline(V p, const std::vector<V>& pts, float r) {
  float d = 1e9f;
  for (size_t i = 1; i < pts.size(); ++i) d = std::min(d, Segment(p, pts[i - 1], pts[i], r));
  return d;
}
inline float Polygon(V p, const V* v, size_t n) {
  float d = Dot(p - v[0], p - v[0]);
  float s = 1;
  for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
    const V e = v[j] - v[i], w = p - v[i];
    const V b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.f, 1.f);
    d = std::min(d, Dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}
// Shapes are evaluated for every pixel, so literal outlines stay allocation-free.
inline float Polygon(V p, std::initializer_list<V> v) { return Polygon(p, v.begin(), v.size()); }
inline float Polygon(V p, const std::vector<V>& v) { return Polygon(p, v.data(), v.size()); }
inline float Ring(V p, V c, float r, float half_width) { return std::fabs(Len(p - c) - r) - half_width; }
inline std::vector<V> StarPoints(V c, float outer, float inner, int points, float turn = 0) {
  std::vector<V> v;
  for (int i = 0; i < points * 2; ++i) {
    const float a = (turn - 90 + 180.f * i / points) * kPi / 180;
    const float r = (i % 2 == 0) ? outer : inner;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return v;
}
inline std::vector<V> RegularPoints(V c, float r, int sides, float turn = 0) {
  std::vector<V> v;
  for (int i = 0; i < sides; ++i) {
    const float a = (turn - 90 + 360.f * i / sides) * kPi / 180;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return v;
}
inline float Union(float a, float b) { return std::min(a, b); }
inline float Cut(float a, float b) { return std::max(a, -b); }
inline float Meet(float a, float b) { return std::max(a, b); }
inline float SmoothUnion(float a, float b, float k) {
  const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.f, 1.f);
  return b + (a - b) * h - k * h * (1 - h);
}

// Paints a shape onto the area whose top-left corner is (ox, oy), w by h pixels; the shape and
// the fill see coordinates relative to that corner. Coverage comes from the distance at the
// pixel centre, averaged over a few sub-samples so thin features stay smooth.
inline void Paint(Canvas& cv, int ox, int oy, int w, int h, const Sdf& sdf, const Fill& fill,
           float opacity = 1) {
  constexpr std::array<V, 4> kTaps = {V{-0.25f, -0.25f}, V{0.25f, -0.25f}, V{-0.25f, 0.25f},
                                      V{0.25f, 0.25f}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const V centre = {x + 0.5f, y + 0.5f};
      if (sdf(centre) > 1.5f) continue;
      float coverage = 0;
      for (V t : kTaps) coverage += std::clamp(0.5f - 2 * sdf(centre + t), 0.f, 1.f);
      coverage /= kTaps.size();
      if (coverage <= 0) continue;
      cv.Over(ox + x, oy + y, fill(centre), coverage * opacity);
    }
  }
}
inline Fill Solid(Col c) {
  return [c](V) { return c; };
}
inline Fill Vertical(Col top, Col bottom, float y0, float y1) {
  return [=](V p) { return Mix(top, bottom, (p.y - y0) / (y1 - y0)); };
}
inline Sdf Grow(const Sdf& s, float by) {
  return [s, by](V p) { return s(p) - by; };
}
inline Sdf Shift(const Sdf& s, V by) {
  return [s, by](V p) { return s(p - by); };
}


// Smooth value noise over a lattice of the given period, 0 to 1, the same on every build.
inline float Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xffffu) / 65535.f;
}
inline float Noise(float x, float y, int period, int seed) {
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const auto at = [&](int i, int j) {
    return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
  };
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

}  // namespace img
