// make_images: draws the game's shared images (the icon sheet, the maker's and the community
// site's logos, the badge sheet) and the game's own (board tiles, grass, title backdrop, logo)
// from code, so the repository carries no binary art and every build produces the same files.
// Shapes are signed distance functions, which gives clean anti-aliased edges at any size; the
// logos' lettering comes from FreeType.
//
// Usage: make_images <common_dir> <game_dir> <maker_font.ttf> <site_font.ttf>
//
// The engine loads these images "masked": pure black (0, 0, 0) is transparent. So transparent
// pixels are written as black with alpha 0, and no visible pixel is ever pure black.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "platform/png_io.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// ---------------------------------------------------------------------------------------------
// Colours and the canvas

struct Col {
  float r = 0, g = 0, b = 0, a = 1;  // 0 to 1, straight alpha
};

Col Rgb(int r, int g, int b, float a = 1) { return {r / 255.f, g / 255.f, b / 255.f, a}; }
Col Mix(Col x, Col y, float t) {
  t = std::clamp(t, 0.f, 1.f);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}
Col Scale(Col c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
float Smooth(float e0, float e1, float x) {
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

// ---------------------------------------------------------------------------------------------
// Signed distances (negative inside), in pixels of the area being drawn

struct V {
  float x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, float s) { return {a.x * s, a.y * s}; }
float Dot(V a, V b) { return a.x * b.x + a.y * b.y; }
float Len(V a) { return std::sqrt(Dot(a, a)); }
V Rot(V p, float degrees) {
  const float r = degrees * kPi / 180, c = std::cos(r), s = std::sin(r);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

using Sdf = std::function<float(V)>;
using Fill = std::function<Col(V)>;

float Circle(V p, V c, float r) { return Len(p - c) - r; }
float Box(V p, V c, V half, float radius = 0) {
  const V d = {std::fabs(p.x - c.x) - half.x + radius, std::fabs(p.y - c.y) - half.y + radius};
  const V outside = {std::max(d.x, 0.f), std::max(d.y, 0.f)};
  return Len(outside) + std::min(std::max(d.x, d.y), 0.f) - radius;
}
float Segment(V p, V a, V b, float r) {
  const V pa = p - a, ba = b - a;
  const float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.f, 1.f);
  return Len(pa - ba * h) - r;
}
float Polyline(V p, const std::vector<V>& pts, float r) {
  float d = 1e9f;
  for (size_t i = 1; i < pts.size(); ++i) d = std::min(d, Segment(p, pts[i - 1], pts[i], r));
  return d;
}
float Polygon(V p, const V* v, size_t n) {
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
float Polygon(V p, std::initializer_list<V> v) { return Polygon(p, v.begin(), v.size()); }
float Polygon(V p, const std::vector<V>& v) { return Polygon(p, v.data(), v.size()); }
float Ring(V p, V c, float r, float half_width) { return std::fabs(Len(p - c) - r) - half_width; }
std::vector<V> StarPoints(V c, float outer, float inner, int points, float turn = 0) {
  std::vector<V> v;
  for (int i = 0; i < points * 2; ++i) {
    const float a = (turn - 90 + 180.f * i / points) * kPi / 180;
    const float r = (i % 2 == 0) ? outer : inner;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return v;
}
std::vector<V> RegularPoints(V c, float r, int sides, float turn = 0) {
  std::vector<V> v;
  for (int i = 0; i < sides; ++i) {
    const float a = (turn - 90 + 360.f * i / sides) * kPi / 180;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return v;
}
float Union(float a, float b) { return std::min(a, b); }
float Cut(float a, float b) { return std::max(a, -b); }
float Meet(float a, float b) { return std::max(a, b); }
float SmoothUnion(float a, float b, float k) {
  const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.f, 1.f);
  return b + (a - b) * h - k * h * (1 - h);
}

// Paints a shape onto the area whose top-left corner is (ox, oy), w by h pixels; the shape and
// the fill see coordinates relative to that corner. Coverage comes from the distance at the
// pixel centre, averaged over a few sub-samples so thin features stay smooth.
void Paint(Canvas& cv, int ox, int oy, int w, int h, const Sdf& sdf, const Fill& fill,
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
Fill Solid(Col c) {
  return [c](V) { return c; };
}
Fill Vertical(Col top, Col bottom, float y0, float y1) {
  return [=](V p) { return Mix(top, bottom, (p.y - y0) / (y1 - y0)); };
}
Sdf Grow(const Sdf& s, float by) {
  return [s, by](V p) { return s(p) - by; };
}
Sdf Shift(const Sdf& s, V by) {
  return [s, by](V p) { return s(p - by); };
}

// ---------------------------------------------------------------------------------------------
// The icon sheet: 8 by 8 cells of 16 by 16

constexpr int kCell = 16;

// The options overlay tints its icons with the drawing colour, so the widget icons are neutral:
// light grey with shading and a dark rim, which any tint turns into a shaded icon of its colour.
const Col kInk = Rgb(255, 255, 255);
const Col kInkLow = Rgb(168, 172, 190);
const Col kRim = Rgb(20, 18, 30);
const Col kFace = Rgb(46, 46, 58);  // dark faces that text is drawn over
const Col kShadow = Rgb(4, 2, 12, 0.45f);

void CellArea(int cell, int& ox, int& oy) {
  ox = (cell % 8) * kCell;
  oy = (cell / 8) * kCell;
}

void PaintCell(Canvas& cv, int cell, const Sdf& sdf, const Fill& fill, float opacity = 1) {
  int ox, oy;
  CellArea(cell, ox, oy);
  Paint(cv, ox, oy, kCell, kCell, sdf, fill, opacity);
}

// The house style of a glyph: soft shadow, dark rim, light body with a top-down gradient.
void Glyph(Canvas& cv, int cell, const Sdf& body) {
  PaintCell(cv, cell, Grow(Shift(body, {0.6f, 0.9f}), 1.1f), Solid(kShadow));
  PaintCell(cv, cell, Grow(body, 0.9f), Solid(kRim));
  PaintCell(cv, cell, body, Vertical(kInk, kInkLow, 2, 14));
}

// A glyph with a dark inner face (keys, buttons, screens) over which details or text go.
void FacedGlyph(Canvas& cv, int cell, const Sdf& body, const Sdf& face) {
  Glyph(cv, cell, body);
  PaintCell(cv, cell, face, Vertical(Scale(kFace, 1.25f), kFace, 3, 13));
}

void DrawPointer(Canvas& cv) {
  // The tip sits on the cell's top-left pixel: the pointer's hot spot is that corner.
  const std::vector<V> arrow = {{1.0f, 1.0f},  {1.0f, 13.2f}, {4.3f, 10.4f}, {6.6f, 15.0f},
                                {8.6f, 14.1f}, {6.4f, 9.6f},  {10.4f, 9.6f}};
  const Sdf body = [arrow](V p) { return Polygon(p, arrow); };
  PaintCell(cv, 63, Grow(Shift(body, {0.8f, 0.8f}), 1.2f), Solid(Rgb(4, 2, 12, 0.4f)));
  PaintCell(cv, 63, Grow(body, 1.0f), Solid(Rgb(12, 10, 24)));
  PaintCell(cv, 63, body, [](V p) {
    Col c = Mix(Rgb(255, 255, 255), Rgb(196, 200, 236), (p.y - 1) / 13);
    return c;
  });
  // A thin lit edge along the left side catches the eye without changing the silhouette.
  PaintCell(
      cv, 63,
      [](V p) {
        return Segment(p, {1.9f, 2.6f}, {1.9f, 10.5f}, 0.35f);
      },
      Solid(Rgb(255, 255, 255, 0.9f)));
}

void DrawTestSprite(Canvas& cv) {
  const Sdf orb = [](V p) { return Circle(p, {8, 8}, 6.2f); };
  PaintCell(cv, 0, Grow(orb, 1.0f), Solid(Rgb(30, 10, 50)));
  PaintCell(cv, 0, orb, [](V p) {
    const float d = Len(p - V{6.2f, 5.8f}) / 8.5f;
    return Mix(Mix(Rgb(255, 220, 255), Rgb(190, 90, 255), d * 1.4f), Rgb(70, 30, 170), d * 1.1f);
  });
  PaintCell(
      cv, 0,
      [](V p) {
        return Circle(p, {6.0f, 5.5f}, 1.6f);
      },
      Solid(Rgb(255, 255, 255, 0.85f)));
}

void DrawGraphPoint(Canvas& cv) {
  const Sdf dot = [](V p) { return Circle(p, {8, 8}, 3.6f); };
  PaintCell(cv, 7, Grow(dot, 1.0f), Solid(Rgb(18, 16, 28)));
  PaintCell(cv, 7, dot, [](V p) {
    return Mix(Rgb(255, 255, 255), Rgb(170, 170, 180), Len(p - V{7.0f, 6.8f}) / 4.6f);
  });
}

void DrawKeyCap(Canvas& cv) {
  // A keycap seen from above the front: a light rim, a thicker front edge and a dark top face
  // for the key's name, which is drawn over its centre.
  const Sdf body = [](V p) { return Box(p, {8, 8}, {6.6f, 6.6f}, 2.6f); };
  const Sdf face = [](V p) { return Box(p, {8, 7.1f}, {4.7f, 4.4f}, 1.8f); };
  Glyph(cv, 3, body);
  PaintCell(cv, 3, face, Vertical(Rgb(72, 72, 86), Rgb(44, 44, 56), 3, 12));
  PaintCell(
      cv, 3,
      [](V p) {
        return Segment(p, {4.4f, 2.9f}, {11.6f, 2.9f}, 0.3f);
      },
      Solid(Rgb(140, 140, 160, 0.8f)));
}

void DrawHat(Canvas& cv) {
  const Sdf cross = [](V p) {
    return Union(Box(p, {8, 8}, {2.6f, 6.6f}, 1.0f), Box(p, {8, 8}, {6.6f, 2.6f}, 1.0f));
  };
  Glyph(cv, 8, cross);
  const std::vector<std::vector<V>> arrows = {{{8, 2.6f}, {6.3f, 4.8f}, {9.7f, 4.8f}},
                                              {{8, 13.4f}, {6.3f, 11.2f}, {9.7f, 11.2f}},
                                              {{2.6f, 8}, {4.8f, 6.3f}, {4.8f, 9.7f}},
                                              {{13.4f, 8}, {11.2f, 6.3f}, {11.2f, 9.7f}}};
  for (const auto& a : arrows) {
    PaintCell(
        cv, 8, [a](V p) { return Polygon(p, a); }, Solid(kFace));
  }
  PaintCell(
      cv, 8,
      [](V p) {
        return Circle(p, {8, 8}, 1.5f);
      },
      Solid(Rgb(90, 90, 104)));
}

void DrawAxis(Canvas& cv) {
  // A stick leaning right on its base: the axis name is drawn over the cell's top-left corner.
  const Sdf base = [](V p) { return Box(p, {9.5f, 13.0f}, {5.2f, 1.8f}, 1.6f); };
  const Sdf stick = [](V p) { return Segment(p, {9.2f, 12.0f}, {11.6f, 5.6f}, 1.1f); };
  const Sdf ball = [](V p) { return Circle(p, {11.8f, 4.9f}, 2.6f); };
  const Sdf all = [=](V p) { return Union(Union(base(p), stick(p)), ball(p)); };
  PaintCell(cv, 9, Grow(Shift(all, {0.6f, 0.9f}), 1.1f), Solid(kShadow));
  PaintCell(cv, 9, Grow(all, 0.9f), Solid(kRim));
  PaintCell(cv, 9, base, Vertical(kInkLow, Scale(kInkLow, 0.7f), 11, 15));
  PaintCell(cv, 9, stick, Solid(Scale(kInkLow, 0.85f)));
  PaintCell(cv, 9, ball, [](V p) { return Mix(kInk, kInkLow, Len(p - V{11.0f, 4.0f}) / 3.2f); });
  // Movement arrows at the lower left.
  PaintCell(
      cv, 9,
      [](V p) {
        return Polygon(p, {{1.2f, 8.6f}, {3.6f, 6.6f}, {3.6f, 10.6f}});
      },
      Solid(kInk));
  PaintCell(
      cv, 9,
      [](V p) {
        return Polygon(p, {{6.6f, 8.6f}, {4.4f, 6.6f}, {4.4f, 10.6f}});
      },
      Solid(kInkLow));
}

void DrawPadButton(Canvas& cv) {
  const Sdf body = [](V p) { return Circle(p, {8, 8.3f}, 6.9f); };
  const Sdf face = [](V p) { return Circle(p, {8, 7.4f}, 5.0f); };
  Glyph(cv, 10, body);
  PaintCell(cv, 10, face, [](V p) {
    return Mix(Rgb(84, 84, 100), Rgb(40, 40, 52), Len(p - V{6.5f, 5.5f}) / 6.5f);
  });
}

void DrawMonitor(Canvas& cv, int cell, V half) {
  const float top = 7.2f - half.y;
  const Sdf frame = [=](V p) {
    const float screen = Box(p, {8, 7.2f}, {half.x + 1.1f, half.y + 1.1f}, 1.2f);
    const float neck = Box(p, {8, 7.2f + half.y + 1.6f}, {1.1f, 1.2f});
    const float foot = Box(p, {8, 7.2f + half.y + 2.9f}, {3.6f, 0.7f}, 0.7f);
    return Union(Union(screen, neck), foot);
  };
  Glyph(cv, cell, frame);
  PaintCell(
      cv, cell,
      [=](V p) {
        return Box(p, {8, 7.2f}, half, 0.4f);
      },
      [=](V p) {
        // A dark glass with a diagonal reflection.
        const float band = std::fabs((p.x - 8) * 0.55f + (p.y - top) - half.y * 0.6f);
        return Mix(Rgb(120, 130, 170), Rgb(40, 42, 60), Smooth(0.4f, 1.6f, band));
      });
}

void DrawWindowed(Canvas& cv) {
  const Sdf back = [](V p) { return Box(p, {9.6f, 6.4f}, {4.9f, 4.0f}, 0.8f); };
  const Sdf front = [](V p) { return Box(p, {6.4f, 9.6f}, {4.9f, 4.0f}, 0.8f); };
  Glyph(cv, 13, back);
  PaintCell(
      cv, 13,
      [](V p) {
        return Box(p, {9.6f, 7.4f}, {3.9f, 2.2f});
      },
      Solid(kFace));
  Glyph(cv, 13, front);
  PaintCell(
      cv, 13,
      [](V p) {
        return Box(p, {6.4f, 10.6f}, {3.9f, 2.2f});
      },
      Vertical(Rgb(80, 84, 104), kFace, 8, 13));
  PaintCell(
      cv, 13,
      [](V p) {
        return Circle(p, {9.3f, 6.85f}, 0.6f);
      },
      Solid(kFace));
}

void DrawFullscreen(Canvas& cv) {
  const Sdf corners = [](V p) {
    float d = 1e9f;
    for (V s : {V{1, 1}, V{-1, 1}, V{1, -1}, V{-1, -1}}) {
      const V c = {8 + s.x * 5.6f, 8 + s.y * 5.6f};
      d = Union(d, Polyline(p, {{c.x, c.y - s.y * 3.4f}, c, {c.x - s.x * 3.4f, c.y}}, 1.05f));
    }
    return d;
  };
  const Sdf screen = [](V p) { return Box(p, {8, 8}, {2.9f, 2.9f}, 0.7f); };
  Glyph(cv, 14, corners);
  FacedGlyph(cv, 14, screen, [](V p) { return Box(p, {8, 8}, {1.9f, 1.9f}, 0.3f); });
}

void DrawFilmStrip(Canvas& cv, int cell, bool skip) {
  const Sdf strip = [](V p) { return Box(p, {8, 8}, {5.6f, 7.2f}, 0.8f); };
  Glyph(cv, cell, strip);
  for (int i = 0; i < 4; ++i) {
    const float y = 2.6f + i * 3.6f;
    for (float x : {3.6f, 12.4f}) {
      PaintCell(
          cv, cell,
          [=](V p) {
            return Box(p, {x, y}, {0.6f, 0.7f}, 0.2f);
          },
          Solid(kFace));
    }
  }
  for (int i = 0; i < 3; ++i) {
    const float y = 3.6f + i * 4.4f;
    const bool empty = skip && i == 1;
    const Sdf frame = [=](V p) { return Box(p, {8, y}, {3.2f, 1.7f}, 0.4f); };
    PaintCell(cv, cell, frame, Solid(kFace));
    if (!empty) {
      PaintCell(cv, cell, Grow(frame, -0.8f), Vertical(kInk, kInkLow, y - 1.5f, y + 1.5f));
    } else {
      PaintCell(
          cv, cell,
          [=](V p) {
            return Segment(p, {5.6f, y + 1.0f}, {10.4f, y - 1.0f}, 0.4f);
          },
          Solid(kInkLow));
    }
  }
}

void DrawSlider(Canvas& cv) {
  // Two halves of one groove (left end rounded in cell 21, right end in cell 22), stretched
  // sideways by the overlay, and a knob in cell 23 that sits centred on its value.
  for (int cell : {21, 22}) {
    const bool left = cell == 21;
    const Sdf groove = [left](V p) {
      const float cx = left ? 13.0f : 3.0f;
      return Box(p, {cx, 8}, {12.2f, 3.0f}, 3.0f);
    };
    PaintCell(cv, cell, Grow(groove, 0.9f), Solid(kRim));
    PaintCell(cv, cell, groove, Vertical(kInkLow, kInk, 5, 11));
    PaintCell(
        cv, cell,
        [left](V p) {
          return Box(p, {left ? 13.0f : 3.0f, 7.6f}, {12.2f, 1.3f}, 1.3f);
        },
        Vertical(Rgb(30, 30, 40), Rgb(70, 70, 84), 6, 9));
  }
  const Sdf knob = [](V p) { return Box(p, {8, 8}, {3.4f, 6.6f}, 2.4f); };
  Glyph(cv, 23, knob);
  for (float y : {6.0f, 8.0f, 10.0f}) {
    PaintCell(
        cv, 23,
        [y](V p) {
          return Segment(p, {6.3f, y}, {9.7f, y}, 0.42f);
        },
        Solid(Rgb(110, 110, 126)));
  }
}

Sdf SpeakerShape() {
  return [](V p) {
    return Polygon(
        p, {{1.6f, 5.8f}, {4.2f, 5.8f}, {8.0f, 2.4f}, {8.0f, 13.6f}, {4.2f, 10.2f}, {1.6f, 10.2f}});
  };
}
float Arc(V p, V c, float r, float half_width, float max_angle_deg) {
  // An arc of a ring opening to the right, up to max_angle_deg either side of the horizontal.
  const V q = p - c;
  const float angle = std::atan2(std::fabs(q.y), q.x) * 180 / kPi;
  const float ring = std::fabs(Len(q) - r) - half_width;
  if (angle <= max_angle_deg) return ring;
  const float a = max_angle_deg * kPi / 180;
  const V end = {c.x + r * std::cos(a), c.y + (q.y < 0 ? -1 : 1) * r * std::sin(a)};
  return Len(p - end) - half_width;
}

void DrawAudioIcons(Canvas& cv) {
  const Sdf speaker = SpeakerShape();
  // 24: speaker with sound waves.
  Glyph(cv, 24, [speaker](V p) {
    return Union(speaker(p),
                 Union(Arc(p, {8.0f, 8}, 3.6f, 0.8f, 50), Arc(p, {8.0f, 8}, 6.4f, 0.8f, 50)));
  });
  // 25: headphones.
  Glyph(cv, 25, [](V p) {
    const float band = Cut(Ring(p, {8, 8.6f}, 5.6f, 0.9f), Box(p, {8, 12.6f}, {8, 4.0f}));
    const float cups = Union(Box(p, {2.9f, 10.8f}, {1.5f, 2.7f}, 1.2f),
                             Box(p, {13.1f, 10.8f}, {1.5f, 2.7f}, 1.2f));
    return Union(band, cups);
  });
  // 26: a sound chip with pins.
  FacedGlyph(
      cv, 26,
      [](V p) {
        float d = Box(p, {8, 8}, {4.4f, 4.4f}, 0.8f);
        for (int i = 0; i < 3; ++i) {
          const float t = 5.2f + i * 2.8f;
          d = Union(d, Box(p, {t, 1.9f}, {0.55f, 1.4f}));
          d = Union(d, Box(p, {t, 14.1f}, {0.55f, 1.4f}));
          d = Union(d, Box(p, {1.9f, t}, {1.4f, 0.55f}));
          d = Union(d, Box(p, {14.1f, t}, {1.4f, 0.55f}));
        }
        return d;
      },
      [](V p) {
        return Box(p, {8, 8}, {2.8f, 2.8f}, 0.4f);
      });
  PaintCell(
      cv, 26,
      [](V p) {
        return Circle(p, {6.6f, 6.6f}, 0.7f);
      },
      Solid(kInkLow));
  // 27: a pair of music notes.
  Glyph(cv, 27, [](V p) {
    float d = Union(Circle(p, {4.4f, 12.2f}, 2.3f), Circle(p, {11.4f, 10.6f}, 2.3f));
    d = Union(d, Segment(p, {6.2f, 12.0f}, {6.2f, 3.4f}, 0.75f));
    d = Union(d, Segment(p, {13.2f, 10.4f}, {13.2f, 1.8f}, 0.75f));
    d = Union(d, Polygon(p, {{5.5f, 2.7f}, {13.9f, 1.1f}, {13.9f, 3.9f}, {5.5f, 5.5f}}));
    return d;
  });
  // 28: speaker, silenced.
  Glyph(cv, 28, [speaker](V p) {
    return Union(speaker(p), Union(Segment(p, {10.2f, 5.6f}, {14.4f, 10.4f}, 0.85f),
                                   Segment(p, {10.2f, 10.4f}, {14.4f, 5.6f}, 0.85f)));
  });
  // 29: a wave on a dark panel.
  FacedGlyph(
      cv, 29,
      [](V p) {
        return Box(p, {8, 8}, {6.6f, 5.6f}, 1.6f);
      },
      [](V p) {
        return Box(p, {8, 8}, {5.2f, 4.2f}, 0.8f);
      });
  PaintCell(
      cv, 29,
      [](V p) {
        float d = 1e9f;
        V prev = {3.2f, 8};
        for (int i = 1; i <= 24; ++i) {
          const float x = 3.2f + 9.6f * i / 24;
          const V cur = {x, 8 - 2.6f * std::sin((x - 3.2f) / 9.6f * 2 * kPi)};
          d = std::min(d, Segment(p, prev, cur, 0.6f));
          prev = cur;
        }
        return d;
      },
      Solid(kInk));
}

// The generic glyphs that fill the sheet's remaining cells. Coordinates are cell pixels.
std::vector<std::pair<int, Sdf>> GenericGlyphs() {
  std::vector<std::pair<int, Sdf>> g;
  g.push_back({1, [](V p) {
                 return Polyline(p, {{3.0f, 8.4f}, {6.6f, 11.8f}, {13.0f, 4.2f}}, 1.3f);
               }});
  g.push_back(
      {2, [](V p) {
         return Union(Segment(p, {4, 4}, {12, 12}, 1.3f), Segment(p, {12, 4}, {4, 12}, 1.3f));
       }});
  auto arrow = [](float turn) {
    return [turn](V p) {
      const V q = Rot(p - V{8, 8}, -turn) + V{8, 8};
      return Union(Polygon(q, {{8, 2.0f}, {13.4f, 7.8f}, {2.6f, 7.8f}}),
                   Box(q, {8, 10.6f}, {2.0f, 3.4f}, 0.5f));
    };
  };
  g.push_back({4, arrow(0)});
  g.push_back({5, arrow(180)});
  g.push_back({6, arrow(270)});
  g.push_back({15, arrow(90)});
  g.push_back(
      {16, [](V p) {
         return Union(Box(p, {8, 8}, {1.4f, 5.6f}, 0.6f), Box(p, {8, 8}, {5.6f, 1.4f}, 0.6f));
       }});
  g.push_back({17, [](V p) { return Box(p, {8, 8}, {5.6f, 1.5f}, 0.6f); }});
  g.push_back(
      {20, [star = StarPoints({8, 8.5f}, 6.8f, 2.9f, 5)](V p) { return Polygon(p, star) - 0.3f; }});
  g.push_back(
      {30, [](V p) {
         const float lobes = Union(Circle(p, {5.3f, 6.2f}, 3.1f), Circle(p, {10.7f, 6.2f}, 3.1f));
         return SmoothUnion(lobes, Polygon(p, {{2.3f, 7.4f}, {13.7f, 7.4f}, {8, 13.6f}}), 0.8f);
       }});
  g.push_back({31, [](V p) {  // gear
                 const V q = p - V{8, 8};
                 const float a = std::atan2(q.y, q.x);
                 const float teeth = 5.0f + 1.5f * Smooth(-0.25f, 0.25f, std::cos(a * 8));
                 return Cut(Len(q) - teeth, Circle(p, {8, 8}, 2.0f)) * 0.9f;
               }});
  g.push_back({32, [](V p) {  // padlock
                 const float shackle = Cut(Ring(p, {8, 6.0f}, 3.2f, 0.95f), Box(p, {8, 9}, {6, 3}));
                 const float legs = Union(Box(p, {4.8f, 7.4f}, {0.95f, 1.6f}),
                                          Box(p, {11.2f, 7.4f}, {0.95f, 1.6f}));
                 const float body = Cut(Box(p, {8, 10.8f}, {5.2f, 3.6f}, 1.0f),
                                        Segment(p, {8, 10.0f}, {8, 11.8f}, 0.8f));
                 return Union(Union(shackle, legs), body);
               }});
  g.push_back({33, [](V p) {  // magnifier
                 return Union(Ring(p, {6.8f, 6.8f}, 3.9f, 1.1f),
                              Segment(p, {9.8f, 9.8f}, {13.4f, 13.4f}, 1.5f));
               }});
  g.push_back({34, [](V p) {  // house
                 const float roof = Polygon(p, {{8, 1.8f}, {14.6f, 8.2f}, {1.4f, 8.2f}});
                 const float walls = Box(p, {8, 10.6f}, {4.6f, 3.6f});
                 return Cut(Union(roof, walls), Box(p, {8, 12.0f}, {1.3f, 2.4f}));
               }});
  g.push_back({35, [](V p) {
                 return Polygon(p, {{4.0f, 2.4f}, {13.2f, 8}, {4.0f, 13.6f}}) - 0.4f;
               }});
  g.push_back({36, [](V p) {
                 return Union(Box(p, {5.2f, 8}, {1.9f, 5.6f}, 0.6f),
                              Box(p, {10.8f, 8}, {1.9f, 5.6f}, 0.6f));
               }});
  g.push_back({37, [](V p) { return Box(p, {8, 8}, {5.2f, 5.2f}, 1.0f); }});
  g.push_back({38, [](V p) {
                 return Union(Polygon(p, {{2.4f, 3.0f}, {10.0f, 8}, {2.4f, 13.0f}}),
                              Box(p, {12.2f, 8}, {1.2f, 5.0f}, 0.4f));
               }});
  g.push_back({39, [](V p) {
                 return Union(Polygon(p, {{13.6f, 3.0f}, {6.0f, 8}, {13.6f, 13.0f}}),
                              Box(p, {3.8f, 8}, {1.2f, 5.0f}, 0.4f));
               }});
  g.push_back({40, [](V p) {  // refresh: an arc with an arrowhead
                 const V q = p - V{8, 8.4f};
                 const float a = std::atan2(q.y, q.x) * 180 / kPi;
                 float ring = Ring(p, {8, 8.4f}, 4.8f, 1.1f);
                 if (a < -20 && a > -95) ring = 1e9f;
                 const float head = Polygon(p, {{8.2f, 0.8f}, {12.4f, 3.6f}, {8.2f, 6.4f}});
                 return Union(ring, head);
               }});
  g.push_back({41, [](V p) {  // information
                 const float disc = Circle(p, {8, 8}, 6.8f);
                 const float mark =
                     Union(Circle(p, {8, 4.6f}, 1.2f), Box(p, {8, 9.8f}, {1.1f, 3.0f}, 0.4f));
                 return Cut(disc, mark);
               }});
  g.push_back({42, [](V p) {  // warning
                 const float tri = Polygon(p, {{8, 1.6f}, {14.8f, 13.8f}, {1.2f, 13.8f}}) - 0.5f;
                 const float mark =
                     Union(Segment(p, {8, 6.0f}, {8, 9.4f}, 1.0f), Circle(p, {8, 11.8f}, 1.0f));
                 return Cut(tri, mark);
               }});
  g.push_back({43, [](V p) {  // trophy
                 float d = Box(p, {8, 4.8f}, {4.0f, 2.8f}, 0.6f);
                 d = SmoothUnion(d, Circle(p, {8, 6.6f}, 3.6f), 0.6f);
                 d = Union(d, Ring(p, {3.6f, 5.6f}, 1.9f, 0.7f));
                 d = Union(d, Ring(p, {12.4f, 5.6f}, 1.9f, 0.7f));
                 d = Union(d, Box(p, {8, 11.0f}, {1.0f, 1.6f}));
                 d = Union(d, Box(p, {8, 13.4f}, {3.8f, 1.2f}, 0.5f));
                 return d;
               }});
  g.push_back({44, [](V p) {  // flag
                 const float pole = Box(p, {3.4f, 8.2f}, {0.9f, 6.6f}, 0.4f);
                 const float cloth = Polygon(
                     p, {{4.2f, 2.2f}, {13.8f, 3.4f}, {11.2f, 6.0f}, {13.8f, 8.6f}, {4.2f, 9.6f}});
                 return Union(pole, cloth);
               }});
  g.push_back({45, [](V p) {  // clock
                 const float face = Circle(p, {8, 8}, 6.8f);
                 const float hands = Union(Segment(p, {8, 8}, {8, 3.8f}, 0.75f),
                                           Segment(p, {8, 8}, {11.0f, 9.6f}, 0.75f));
                 return Cut(face, hands);
               }});
  g.push_back({46, [](V p) {  // folder
                 const float tab = Box(p, {5.2f, 4.0f}, {3.2f, 1.6f}, 0.8f);
                 const float body = Box(p, {8, 9.0f}, {6.6f, 4.6f}, 1.0f);
                 return Union(tab, body);
               }});
  g.push_back(
      {47, [](V p) {  // disk
         const float body = Polygon(p, {{2, 2}, {12.2f, 2}, {14, 3.8f}, {14, 14}, {2, 14}}) - 0.3f;
         const float shutter = Box(p, {7.6f, 4.2f}, {3.6f, 2.0f}, 0.3f);
         const float label = Box(p, {8, 11.0f}, {4.2f, 2.3f}, 0.4f);
         return Cut(Cut(body, shutter), label);
       }});
  g.push_back({48, [](V p) {  // bin
                 const float lid = Union(Box(p, {8, 3.6f}, {5.6f, 0.9f}, 0.4f),
                                         Box(p, {8, 2.2f}, {1.8f, 0.9f}, 0.4f));
                 const float body =
                     Polygon(p, {{3.2f, 5.4f}, {12.8f, 5.4f}, {11.8f, 14.2f}, {4.2f, 14.2f}});
                 float slots = 1e9f;
                 for (float x : {6.2f, 8.0f, 9.8f})
                   slots = Union(slots, Segment(p, {x, 7.4f}, {x, 12.2f}, 0.45f));
                 return Union(lid, Cut(body, slots));
               }});
  g.push_back({49, [](V p) {  // person
                 const float head = Circle(p, {8, 4.8f}, 3.0f);
                 const float body = Meet(Circle(p, {8, 15.6f}, 6.6f), p.y - 14.2f);
                 return Union(head, body);
               }});
  g.push_back({50, [](V p) {  // globe
                 const float disc = Circle(p, {8, 8}, 6.8f);
                 float lines = std::fabs(p.y - 8) - 0.5f;
                 lines = Union(lines, std::fabs(p.x - 8) - 0.5f);
                 const V q = p - V{8, 8};
                 lines = Union(lines, std::fabs(Len(V{q.x * 2.0f, q.y}) - 6.6f) / 2.0f - 0.45f);
                 return Cut(disc, Meet(lines, Circle(p, {8, 8}, 5.6f)));
               }});
  g.push_back({51, [](V p) {  // envelope
                 const float body = Box(p, {8, 8.4f}, {6.6f, 4.6f}, 0.8f);
                 const float fold = Polyline(p, {{2.2f, 4.8f}, {8, 9.4f}, {13.8f, 4.8f}}, 0.55f);
                 return Cut(body, fold);
               }});
  g.push_back({52, [](V p) {  // eye
                 const float lens = Meet(Circle(p, {8, 14.2f}, 9.4f), Circle(p, {8, 1.8f}, 9.4f));
                 const float iris = Cut(Circle(p, {8, 8}, 2.7f), Circle(p, {7.2f, 7.2f}, 0.8f));
                 return Union(Cut(lens, Circle(p, {8, 8}, 3.6f)), iris);
               }});
  g.push_back({53, [](V p) {  // bell
                 const float dome = SmoothUnion(Circle(p, {8, 6.8f}, 4.4f),
                                                Box(p, {8, 10.2f}, {4.8f, 2.0f}, 0.4f), 1.2f);
                 const float rim = Box(p, {8, 12.2f}, {6.4f, 0.9f}, 0.6f);
                 return Union(Union(dome, rim),
                              Union(Circle(p, {8, 14.2f}, 1.4f), Circle(p, {8, 2.0f}, 1.1f)));
               }});
  g.push_back({54, [](V p) {  // bolt
                 return Polygon(p, {{9.6f, 1.0f},
                                    {3.4f, 9.0f},
                                    {7.6f, 9.0f},
                                    {6.0f, 15.0f},
                                    {12.6f, 6.6f},
                                    {8.4f, 6.6f}});
               }});
  g.push_back({55, [](V p) {  // camera
                 const float body = Union(Box(p, {8, 9.0f}, {6.6f, 4.4f}, 1.2f),
                                          Box(p, {8, 4.0f}, {2.6f, 1.4f}, 0.6f));
                 return Union(Cut(body, Circle(p, {8, 9.0f}, 3.2f)), Circle(p, {8, 9.0f}, 1.8f));
               }});
  g.push_back({56, [](V p) {  // power
                 const V q = p - V{8, 8.6f};
                 const float a = std::atan2(q.x, -q.y) * 180 / kPi;
                 float ring = Ring(p, {8, 8.6f}, 5.4f, 1.1f);
                 if (std::fabs(a) < 35) ring = 1e9f;
                 return Union(ring, Segment(p, {8, 1.8f}, {8, 8.0f}, 1.1f));
               }});
  g.push_back({57, [](V p) {  // signal bars
                 float d = 1e9f;
                 for (int i = 0; i < 4; ++i) {
                   const float h = 2.4f + i * 2.9f;
                   d = Union(d, Box(p, {2.9f + i * 3.4f, 14.2f - h / 2}, {1.2f, h / 2}, 0.4f));
                 }
                 return d;
               }});
  g.push_back(
      {58, [](V p) {  // shield
         const float top = Box(p, {8, 5.2f}, {5.8f, 3.6f}, 0.8f);
         const float point = Meet(Circle(p, {1.0f, 6.4f}, 12.0f), Circle(p, {15.0f, 6.4f}, 12.0f));
         return Union(top, Meet(point, 4.0f - p.y));
       }});
  g.push_back({59, [](V p) {  // crown
                 const float body = Polygon(p, {{2.0f, 12.4f},
                                                {1.8f, 4.8f},
                                                {5.2f, 8.2f},
                                                {8, 3.2f},
                                                {10.8f, 8.2f},
                                                {14.2f, 4.8f},
                                                {14.0f, 12.4f}});
                 float tips = Union(Circle(p, {1.9f, 4.2f}, 1.3f), Circle(p, {14.1f, 4.2f}, 1.3f));
                 tips = Union(tips, Circle(p, {8, 2.6f}, 1.3f));
                 return Union(Union(body, tips), Box(p, {8, 13.6f}, {6.0f, 0.9f}, 0.4f));
               }});
  g.push_back(
      {60, [](V p) {  // gem
         return Polygon(p, {{4.6f, 2.6f}, {11.4f, 2.6f}, {14.4f, 6.2f}, {8, 14.2f}, {1.6f, 6.2f}});
       }});
  g.push_back({61, [](V p) {  // target
                 return Union(Union(Ring(p, {8, 8}, 5.8f, 1.0f), Ring(p, {8, 8}, 2.7f, 0.9f)),
                              Circle(p, {8, 8}, 0.9f));
               }});
  g.push_back({62, [](V p) {  // hourglass
                 const float caps = Union(Box(p, {8, 1.9f}, {5.4f, 0.9f}, 0.4f),
                                          Box(p, {8, 14.1f}, {5.4f, 0.9f}, 0.4f));
                 const float glass =
                     Union(Polygon(p, {{3.4f, 2.6f}, {12.6f, 2.6f}, {8.9f, 8}, {7.1f, 8}}),
                           Polygon(p, {{7.1f, 8}, {8.9f, 8}, {12.6f, 13.4f}, {3.4f, 13.4f}}));
                 return Union(caps, glass);
               }});
  return g;
}

void FillUnusedCells(Canvas& cv) {
  // Cells not listed anywhere still hold a glyph, so a wrong cell number shows as a plain icon
  // rather than a hole.
  std::array<bool, 64> used{};
  for (int c :
       {0, 3, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 63}) {
    used[c] = true;
  }
  for (const auto& [cell, sdf] : GenericGlyphs()) {
    Glyph(cv, cell, sdf);
    used[cell] = true;
  }
  for (int c = 0; c < 64; ++c) {
    if (used[c]) continue;
    std::fprintf(stderr, "make_images: icon cell %d has no glyph\n", c);
  }
}

cv::plat::RgbaImage DrawIcons() {
  Canvas cv(8 * kCell, 8 * kCell);
  DrawTestSprite(cv);
  DrawKeyCap(cv);
  DrawGraphPoint(cv);
  DrawHat(cv);
  DrawAxis(cv);
  DrawPadButton(cv);
  DrawMonitor(cv, 11, {5.2f, 3.9f});  // 4:3
  DrawMonitor(cv, 12, {6.4f, 3.6f});  // 16:9
  DrawWindowed(cv);
  DrawFullscreen(cv);
  DrawFilmStrip(cv, 18, false);
  DrawFilmStrip(cv, 19, true);
  DrawSlider(cv);
  DrawAudioIcons(cv);
  FillUnusedCells(cv);
  DrawPointer(cv);
  return cv.ToImage();
}

// ---------------------------------------------------------------------------------------------
// Badges: 4 by 4 cells of 64 by 64, one medal per badge

constexpr int kBadge = 64;

struct BadgeStyle {
  int shape;   // 0 round medal on a ribbon, 1 shield, 2 hexagon, 3 rosette
  Col metal;   // the rim
  Col enamel;  // the face
  int emblem;
};

// Emblems in a unit square centred on 0 (about -1 to 1); the caller scales them.
float Emblem(int kind, V p) {
  switch (kind) {
    case 0:  // star
    {
      static const std::vector<V> star = StarPoints({0, 0.08f}, 1.0f, 0.42f, 5);
      return Polygon(p, star);
    }
    case 1:  // bolt
      return Polygon(p, {{0.3f, -1.0f},
                         {-0.6f, 0.15f},
                         {-0.02f, 0.15f},
                         {-0.32f, 1.0f},
                         {0.62f, -0.22f},
                         {0.04f, -0.22f}});
    case 2: {  // heart
      const float lobes =
          Union(Circle(p, {-0.42f, -0.32f}, 0.47f), Circle(p, {0.42f, -0.32f}, 0.47f));
      return SmoothUnion(lobes, Polygon(p, {{-0.86f, -0.12f}, {0.86f, -0.12f}, {0, 0.92f}}), 0.1f);
    }
    case 3: {  // crown
      float d = Polygon(p, {{-0.9f, 0.55f},
                            {-0.95f, -0.45f},
                            {-0.45f, 0.05f},
                            {0, -0.7f},
                            {0.45f, 0.05f},
                            {0.95f, -0.45f},
                            {0.9f, 0.55f}});
      d = Union(d, Circle(p, {-0.95f, -0.55f}, 0.15f));
      d = Union(d, Circle(p, {0.95f, -0.55f}, 0.15f));
      d = Union(d, Circle(p, {0, -0.8f}, 0.15f));
      return Union(d, Box(p, {0, 0.72f}, {0.9f, 0.12f}, 0.05f));
    }
    case 4:  // double chevron: up a level
      return Union(Polyline(p, {{-0.75f, 0.1f}, {0, -0.62f}, {0.75f, 0.1f}}, 0.17f),
                   Polyline(p, {{-0.75f, 0.75f}, {0, 0.03f}, {0.75f, 0.75f}}, 0.17f));
    case 5:  // gem
      return Polygon(p,
                     {{-0.5f, -0.7f}, {0.5f, -0.7f}, {0.92f, -0.22f}, {0, 0.9f}, {-0.92f, -0.22f}});
    case 6: {  // flame
      const float body =
          SmoothUnion(Circle(p, {0, 0.38f}, 0.55f),
                      Polygon(p, {{-0.5f, 0.25f}, {0.52f, 0.3f}, {0.12f, -1.0f}}), 0.25f);
      return Cut(body,
                 SmoothUnion(Circle(p, {0.04f, 0.56f}, 0.24f),
                             Polygon(p, {{-0.2f, 0.5f}, {0.26f, 0.5f}, {0.06f, -0.1f}}), 0.1f));
    }
    case 7: {  // mountain peaks with snow: the climb
      const float peaks = Polygon(
          p, {{-1.0f, 0.75f}, {-0.32f, -0.45f}, {-0.02f, 0.02f}, {0.36f, -0.82f}, {1.0f, 0.75f}});
      // The snow line, engraved across the higher peak.
      const float snow_line = Polyline(
          p, {{0.08f, -0.3f}, {0.2f, -0.16f}, {0.33f, -0.3f}, {0.46f, -0.15f}, {0.6f, -0.3f}},
          0.06f);
      return Cut(peaks, snow_line);
    }
    case 8: {  // clock
      const float face = Circle(p, {0, 0}, 0.95f);
      return Cut(face, Union(Segment(p, {0, 0}, {0, -0.62f}, 0.1f),
                             Segment(p, {0, 0}, {0.45f, 0.22f}, 0.1f)));
    }
    case 9:  // target
      return Union(Union(Ring(p, {0, 0}, 0.82f, 0.13f), Ring(p, {0, 0}, 0.45f, 0.12f)),
                   Circle(p, {0, 0}, 0.16f));
    case 10:  // moon
      return Cut(Circle(p, {0, 0}, 0.9f), Circle(p, {0.42f, -0.3f}, 0.72f));
    case 11: {  // sun
      float d = Circle(p, {0, 0}, 0.45f);
      for (int i = 0; i < 8; ++i) {
        const float a = i * kPi / 4;
        d = Union(d, Segment(p, {0.64f * std::cos(a), 0.64f * std::sin(a)},
                             {0.93f * std::cos(a), 0.93f * std::sin(a)}, 0.09f));
      }
      return d;
    }
    case 12: {  // key
      float d = Ring(p, {-0.5f, 0}, 0.34f, 0.13f);
      d = Union(d, Segment(p, {-0.17f, 0}, {0.92f, 0}, 0.12f));
      d = Union(d, Segment(p, {0.5f, 0}, {0.5f, 0.34f}, 0.1f));
      return Union(d, Segment(p, {0.8f, 0}, {0.8f, 0.3f}, 0.1f));
    }
    case 13:  // tick
      return Polyline(p, {{-0.72f, 0.02f}, {-0.2f, 0.52f}, {0.75f, -0.55f}}, 0.19f);
    case 14: {  // trophy
      float d = Box(p, {0, -0.45f}, {0.55f, 0.35f}, 0.05f);
      d = SmoothUnion(d, Circle(p, {0, -0.25f}, 0.5f), 0.1f);
      d = Union(d, Ring(p, {-0.6f, -0.35f}, 0.25f, 0.08f));
      d = Union(d, Ring(p, {0.6f, -0.35f}, 0.25f, 0.08f));
      d = Union(d, Box(p, {0, 0.4f}, {0.12f, 0.25f}));
      return Union(d, Box(p, {0, 0.75f}, {0.5f, 0.13f}, 0.05f));
    }
    default: {  // snowflake
      float d = 1e9f;
      for (int i = 0; i < 3; ++i) {
        const V q = Rot(p, i * 60.f);
        d = Union(d, Segment(q, {0, -0.95f}, {0, 0.95f}, 0.09f));
        for (float s : {-1.f, 1.f}) {
          d = Union(d, Segment(q, {0, s * 0.55f}, {0.3f, s * 0.8f}, 0.07f));
          d = Union(d, Segment(q, {0, s * 0.55f}, {-0.3f, s * 0.8f}, 0.07f));
        }
      }
      return d;
    }
  }
}

Sdf BadgeBody(int shape) {
  switch (shape) {
    case 0:
      return [](V p) { return Circle(p, {32, 30}, 23.5f); };
    case 1:
      return [](V p) {
        const float top = Box(p, {32, 20}, {22, 13}, 4);
        const float point = Meet(Circle(p, {8, 22}, 42), Circle(p, {56, 22}, 42));
        return Union(top, Meet(point, 16 - p.y));
      };
    case 2:
      return [hex = RegularPoints({32, 32}, 26, 6, 30)](V p) { return Polygon(p, hex) - 2.5f; };
    default:
      return [](V p) {
        const V q = p - V{32, 32};
        const float a = std::atan2(q.y, q.x);
        return Len(q) - (25.5f + 2.6f * std::cos(a * 12));
      };
  }
}

Sdf BadgeFace(int shape) {
  const Sdf body = BadgeBody(shape);
  if (shape == 3) return [](V p) { return Circle(p, {32, 32}, 19.5f); };
  return Grow(body, -4.5f);
}

void DrawBadge(Canvas& cv, int index, const BadgeStyle& s) {
  const int ox = (index % 4) * kBadge, oy = (index / 4) * kBadge;
  auto paint = [&](const Sdf& sdf, const Fill& fill, float opacity = 1) {
    Paint(cv, ox, oy, kBadge, kBadge, sdf, fill, opacity);
  };
  const V centre = s.shape == 0 ? V{32, 30} : V{32, 32};

  if (s.shape == 0) {  // ribbon tails behind the round medal
    for (float side : {-1.f, 1.f}) {
      const std::vector<V> tail = {{32 + side * 4, 36},
                                   {32 + side * 17, 36},
                                   {32 + side * 22, 62},
                                   {32 + side * 15, 57},
                                   {32 + side * 9, 62}};
      paint([tail](V p) { return Polygon(p, tail); }, Solid(Rgb(14, 10, 30)));
      paint([tail](V p) { return Polygon(p, tail) + 1.2f; },
            [&s, side](V p) {
              const float stripe =
                  std::fabs(std::fmod(std::fabs(p.x - 32 + side * 200), 6.f) - 3) < 1.1f;
              return Mix(Scale(s.enamel, 1.15f), Rgb(250, 246, 236), stripe * 0.7f);
            });
    }
  }
  const Sdf body = BadgeBody(s.shape);
  const Sdf face = BadgeFace(s.shape);
  // Drop shadow and dark rim.
  paint(Grow(Shift(body, {1.5f, 2.5f}), 1.0f), Solid(Rgb(6, 2, 16, 0.5f)));
  paint(Grow(body, 1.2f), Solid(Rgb(16, 10, 26)));
  // Metal rim with a sheen that turns around the badge.
  paint(body, [&s, centre](V p) {
    const V q = p - centre;
    const float a = std::atan2(q.y, q.x);
    const float sheen = 0.5f + 0.5f * std::cos(2 * (a + 2.2f));
    const Col dark = Scale(s.metal, 0.55f), light = Mix(s.metal, Rgb(255, 255, 255), 0.55f);
    return Mix(dark, light, sheen);
  });
  // Bevel: a bright inner edge at the top left, a dark one at the bottom right.
  paint([face](V p) { return std::fabs(face(p) + 0.2f) - 0.9f; },
        [centre](V p) {
          const V q = p - centre;
          const float t = 0.5f + 0.5f * (q.x + q.y) / (Len(q) + 0.01f);
          return Mix(Rgb(255, 255, 255, 0.7f), Rgb(20, 10, 30, 0.7f), t);
        });
  // Enamel face, lit from the upper left.
  paint(face, [&s, centre](V p) {
    const float d = Len(p - (centre + V{-7, -8})) / 30;
    return Mix(Mix(s.enamel, Rgb(255, 255, 255), 0.35f), Scale(s.enamel, 0.55f), d);
  });
  // Emblem: engraved shadow, then a pale metal inlay.
  const float size = s.shape == 1 ? 12.5f : 12.0f;
  const V at = centre + V{0, s.shape == 1 ? -2.5f : 0.5f};
  const Sdf emblem = [&s, size, at](V p) { return Emblem(s.emblem, (p - at) * (1 / size)) * size; };
  paint(Grow(Shift(emblem, {0.8f, 1.4f}), 0.8f), Solid(Rgb(10, 4, 20, 0.55f)));
  paint(emblem, [at, size](V p) {
    return Mix(Rgb(255, 252, 236), Rgb(206, 196, 176), (p.y - (at.y - size)) / (2 * size));
  });
  paint([emblem](V p) { return std::fabs(emblem(p) + 0.6f) - 0.45f; },
        [at](V p) { return Rgb(255, 255, 255, p.y < at.y ? 0.5f : 0.0f); });
  // Gloss across the upper half.
  paint(
      [face, centre](V p) {
        return Meet(face(p) + 1.5f, Circle(p, centre + V{-4, -26}, 26));
      },
      Solid(Rgb(255, 255, 255, 0.14f)));
}

cv::plat::RgbaImage DrawBadges() {
  const Col gold = Rgb(236, 186, 70), silver = Rgb(200, 206, 220), bronze = Rgb(196, 124, 70);
  const Col platinum = Rgb(170, 220, 236);
  const std::array<BadgeStyle, 16> badges = {{
      {0, bronze, Rgb(150, 70, 40), 0},
      {0, silver, Rgb(70, 90, 150), 4},
      {0, gold, Rgb(190, 40, 50), 3},
      {0, platinum, Rgb(40, 120, 150), 5},
      {1, silver, Rgb(200, 50, 60), 1},
      {1, gold, Rgb(40, 140, 80), 7},
      {1, bronze, Rgb(50, 80, 190), 12},
      {1, platinum, Rgb(120, 60, 170), 13},
      {2, gold, Rgb(30, 150, 150), 8},
      {2, silver, Rgb(220, 110, 30), 6},
      {2, bronze, Rgb(210, 70, 130), 2},
      {2, gold, Rgb(110, 170, 40), 9},
      {3, gold, Rgb(60, 50, 160), 10},
      {3, silver, Rgb(230, 170, 30), 11},
      {3, platinum, Rgb(40, 100, 200), 15},
      {3, gold, Rgb(150, 30, 90), 14},
  }};
  Canvas cv(4 * kBadge, 4 * kBadge);
  for (int i = 0; i < 16; ++i) DrawBadge(cv, i, badges[i]);
  return cv.ToImage();
}

// ---------------------------------------------------------------------------------------------
// Logos: lettering from FreeType as a coverage mask, then dressed with rim, bevel and shadow

struct Mask {
  int w = 0, h = 0;
  std::vector<float> a;
  float At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return a[size_t(y) * w + x];
  }
};

// Renders the text with its pen starting at (x, y) (y the baseline) into the mask. shear slants
// the letters (0.2 for a light italic); tracking adds pixels between letters. Returns the
// pen's end x, or -1 when the font cannot be used.
float RenderText(const std::string& font_path, const std::string& text, int pixels, float x,
                 float y, float shear, float tracking, Mask& mask) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return -1;
  FT_Face face;
  if (FT_New_Face(library, font_path.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    return -1;
  }
  FT_Set_Pixel_Sizes(face, 0, pixels);
  FT_Matrix slant = {0x10000, FT_Fixed(shear * 0x10000), 0, 0x10000};
  FT_UInt previous = 0;
  float pen = x;
  for (unsigned char ch : text) {
    const FT_UInt glyph = FT_Get_Char_Index(face, ch);
    if (previous != 0 && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern);
      pen += kern.x / 64.f;
    }
    FT_Vector delta = {FT_Pos(std::lround((pen - std::floor(pen)) * 64)), 0};
    FT_Set_Transform(face, &slant, &delta);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const int left = int(std::floor(pen)) + g->bitmap_left;
    const int top = int(std::lround(y)) - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int mx = left + int(col), my = top + int(row);
        if (mx < 0 || my < 0 || mx >= mask.w || my >= mask.h) continue;
        float& cell = mask.a[size_t(my) * mask.w + mx];
        cell = std::max(cell, g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.f);
      }
    }
    pen += g->advance.x / 64.f + tracking;
    previous = glyph;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return pen;
}

// Width of a text as RenderText would set it, for centring.
float TextWidth(const std::string& font_path, const std::string& text, int pixels, float shear,
                float tracking) {
  Mask scratch{4096, 1, std::vector<float>(4096, 0.f)};
  const float end = RenderText(font_path, text, pixels, 0, -10000, shear, tracking, scratch);
  return end < 0 ? -1 : end - tracking;
}

Mask Dilate(const Mask& m, float radius) {
  // Each neighbour reaches as far as the radius allows, with a one-pixel soft edge.
  struct Tap {
    int dx, dy;
    float reach;
  };
  std::vector<Tap> taps;
  const int r = int(std::ceil(radius)) + 1;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      const float reach = std::clamp(radius + 0.5f - std::sqrt(float(dx * dx + dy * dy)), 0.f, 1.f);
      if (reach > 0) taps.push_back({dx, dy, reach});
    }
  }
  Mask out{m.w, m.h, std::vector<float>(m.a.size(), 0.f)};
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) {
      float best = 0;
      for (const Tap& t : taps) {
        best = std::max(best, m.At(x + t.dx, y + t.dy) * t.reach);
        if (best >= 1) break;
      }
      out.a[size_t(y) * m.w + x] = best;
    }
  }
  return out;
}

Mask Blur(const Mask& m, int radius) {
  Mask out = m;
  for (int pass = 0; pass < 3; ++pass) {
    Mask tmp = out;
    for (int y = 0; y < m.h; ++y) {
      for (int x = 0; x < m.w; ++x) {
        float sum = 0;
        for (int d = -radius; d <= radius; ++d) sum += out.At(x + d, y);
        tmp.a[size_t(y) * m.w + x] = sum / (2 * radius + 1);
      }
    }
    for (int y = 0; y < m.h; ++y) {
      for (int x = 0; x < m.w; ++x) {
        float sum = 0;
        for (int d = -radius; d <= radius; ++d) sum += tmp.At(x, y + d);
        out.a[size_t(y) * m.w + x] = sum / (2 * radius + 1);
      }
    }
  }
  return out;
}

void PaintMask(Canvas& cv, const Mask& m, V offset, const Fill& fill) {
  for (int y = 0; y < cv.h; ++y) {
    for (int x = 0; x < cv.w; ++x) {
      const float a = m.At(x - int(offset.x), y - int(offset.y));
      if (a > 0) cv.Over(x, y, fill({x + 0.5f, y + 0.5f}), a);
    }
  }
}

// Bevel light of a letter mask: the slope of a softened copy, lit from the upper left.
Mask BevelLight(const Mask& m, int softness) {
  const Mask h = Blur(m, softness);
  Mask out{m.w, m.h, std::vector<float>(m.a.size(), 0.f)};
  const float lx = -0.55f, ly = -0.65f, lz = 0.52f;
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) {
      const float dx = (h.At(x + 1, y) - h.At(x - 1, y)) * 4;
      const float dy = (h.At(x, y + 1) - h.At(x, y - 1)) * 4;
      const float n = std::sqrt(dx * dx + dy * dy + 1);
      out.a[size_t(y) * m.w + x] = (-dx * lx - dy * ly + lz) / n;
    }
  }
  return out;
}

// Dresses lettering: shadow, dark outline, a coloured rim, then the lit face.
void DressLettering(Canvas& cv, const Mask& letters, const Fill& face, Col rim, float rim_width) {
  const Mask outer = Dilate(letters, rim_width + 2.2f);
  const Mask rimmed = Dilate(letters, rim_width);
  PaintMask(cv, Blur(outer, 3), {3, 5}, Solid(Rgb(4, 2, 14, 0.55f)));
  PaintMask(cv, outer, {0, 0}, Solid(Rgb(10, 6, 22)));
  PaintMask(cv, rimmed, {0, 0}, Solid(rim));
  const Mask light = BevelLight(letters, 2);
  for (int y = 0; y < cv.h; ++y) {
    for (int x = 0; x < cv.w; ++x) {
      const float a = letters.At(x, y);
      if (a <= 0) continue;
      const float l = light.a[size_t(y) * letters.w + x];
      Col c = face({x + 0.5f, y + 0.5f});
      c = Scale(c, 0.72f + 0.42f * l);
      c = Mix(c, Rgb(255, 255, 255), std::max(0.f, l - 0.75f) * 1.6f);
      cv.Over(x, y, c, a);
    }
  }
}

bool DrawMakerLogo(const std::string& font, cv::plat::RgbaImage& out) {
  constexpr int kW = 400, kH = 200;
  Canvas cv(kW, kH);
  const int size = 70;
  const float shear = 0.12f, tracking = -1.0f;
  const float width = TextWidth(font, "Brosvane", size, shear, tracking);
  if (width < 0) return false;
  Mask letters{kW, kH, std::vector<float>(size_t(kW) * kH, 0.f)};
  const float baseline = 142;
  RenderText(font, "Brosvane", size, (kW - width) / 2 - 2, baseline, shear, tracking, letters);

  // The weather vane that gives the maker its name, standing over the lettering: a rod with an
  // arrowhead and a feathered tail, a compass star at the pivot.
  const V pivot = {200, 44};
  const Sdf rod = [pivot](V p) {
    return Segment(p, {pivot.x - 118, pivot.y}, {pivot.x + 112, pivot.y}, 2.6f);
  };
  const Sdf head = [pivot](V p) {
    return Polygon(p, {{pivot.x + 146, pivot.y},
                       {pivot.x + 110, pivot.y - 14},
                       {pivot.x + 118, pivot.y},
                       {pivot.x + 110, pivot.y + 14}});
  };
  const Sdf tail = [pivot](V p) {
    float d = 1e9f;
    for (int i = 0; i < 3; ++i) {
      const float x = pivot.x - 146 + i * 11;
      d = Union(
          d,
          Polygon(
              p, {{x, pivot.y - 16}, {x + 9, pivot.y - 16}, {x + 22, pivot.y}, {x + 13, pivot.y}}));
      d = Union(
          d,
          Polygon(
              p, {{x, pivot.y + 16}, {x + 9, pivot.y + 16}, {x + 22, pivot.y}, {x + 13, pivot.y}}));
    }
    return d;
  };
  const Sdf star = [big = StarPoints(pivot, 22, 6, 4), small = StarPoints(pivot, 12, 4.5f, 4, 45)](
                       V p) { return Union(Polygon(p, big), Polygon(p, small)); };
  const Sdf post = [pivot](V p) { return Segment(p, pivot, {pivot.x, pivot.y + 30}, 2.2f); };
  const Sdf vane = [=](V p) {
    return Union(Union(Union(rod(p), head(p)), Union(tail(p), star(p))), post(p));
  };
  Paint(cv, 0, 0, kW, kH, Grow(Shift(vane, {3, 5}), 3.0f), Solid(Rgb(4, 2, 14, 0.45f)));
  Paint(cv, 0, 0, kW, kH, Grow(vane, 2.4f), Solid(Rgb(10, 6, 22)));
  const Fill copper = [](V p) {
    return Mix(Rgb(255, 226, 160), Rgb(200, 110, 50), (p.y - 24) / 44);
  };
  Paint(cv, 0, 0, kW, kH, vane, copper);
  Paint(
      cv, 0, 0, kW, kH,
      [pivot](V p) {
        return Polygon(p,
                       {{pivot.x, pivot.y - 22}, {pivot.x + 6, pivot.y - 6}, {pivot.x, pivot.y}});
      },
      Solid(Rgb(255, 246, 220)));
  Paint(
      cv, 0, 0, kW, kH,
      [pivot](V p) {
        return Polygon(p,
                       {{pivot.x + 22, pivot.y}, {pivot.x + 6, pivot.y + 6}, {pivot.x, pivot.y}});
      },
      Solid(Rgb(150, 70, 30)));
  Paint(
      cv, 0, 0, kW, kH, [pivot](V p) { return Circle(p, pivot, 3.2f); }, Solid(Rgb(255, 250, 230)));

  // Gold lettering with a horizon line in the metal, on a copper rim.
  const Fill gold = [baseline, size](V p) {
    const float t = (p.y - (baseline - size * 0.75f)) / (size * 0.78f);
    if (t < 0.52f) return Mix(Rgb(255, 250, 214), Rgb(250, 206, 96), t / 0.52f);
    return Mix(Rgb(214, 138, 40), Rgb(250, 196, 90), (t - 0.52f) / 0.48f);
  };
  DressLettering(cv, letters, gold, Rgb(120, 54, 24), 2.2f);

  // A fine rule under the name with a diamond at its centre.
  const Sdf rule = [](V p) {
    return Union(
        Union(Segment(p, {86, 170}, {180, 170}, 1.4f), Segment(p, {220, 170}, {314, 170}, 1.4f)),
        Polygon(p, {{200, 162}, {208, 170}, {200, 178}, {192, 170}}));
  };
  Paint(cv, 0, 0, kW, kH, Grow(rule, 1.6f), Solid(Rgb(10, 6, 22)));
  Paint(cv, 0, 0, kW, kH, rule, Solid(Rgb(240, 190, 90)));
  out = cv.ToImage();
  return true;
}

bool DrawSiteLogo(const std::string& font, cv::plat::RgbaImage& out) {
  constexpr int kW = 400, kH = 200;
  Canvas cv(kW, kH);
  // A tessellation of hexagonal tiles, the community's mark, left of the name.
  const float r = 17;
  const float dx = r * std::sqrt(3.f), dy = r * 1.5f;
  const std::array<V, 7> tiles = {V{0, 0},         V{dx, 0},      V{-dx, 0},     V{dx / 2, -dy},
                                  V{-dx / 2, -dy}, V{dx / 2, dy}, V{-dx / 2, dy}};
  const std::array<Col, 7> shades = {Rgb(120, 250, 220), Rgb(60, 200, 230), Rgb(150, 230, 90),
                                     Rgb(90, 160, 250),  Rgb(60, 220, 160), Rgb(200, 250, 120),
                                     Rgb(50, 140, 220)};
  const V mark = {70, 100};
  std::vector<std::vector<V>> hexes;
  for (V t : tiles) hexes.push_back(RegularPoints(mark + t, r - 1.6f, 6));
  const Sdf cluster = [&hexes](V p) {
    float d = 1e9f;
    for (const auto& hex : hexes) d = Union(d, Polygon(p, hex) - 1.0f);
    return d;
  };
  Paint(cv, 0, 0, kW, kH, Grow(Shift(cluster, {3, 5}), 3.5f), Solid(Rgb(4, 2, 14, 0.5f)));
  Paint(cv, 0, 0, kW, kH, Grow(cluster, 2.8f), Solid(Rgb(8, 12, 28)));
  for (size_t i = 0; i < tiles.size(); ++i) {
    const V c = mark + tiles[i];
    const Col base = shades[i];
    Paint(
        cv, 0, 0, kW, kH, [&hex = hexes[i]](V p) { return Polygon(p, hex) - 1.0f; },
        [c, base, r](V p) {
          // Each tile is a shallow pyramid: facets lit by their direction from the upper left.
          const V q = p - c;
          const float a = std::atan2(q.y, q.x);
          const float facet = std::floor((a + kPi) / (kPi / 3));
          const float mid = facet * (kPi / 3) - kPi + kPi / 6;
          const float lit = -(std::cos(mid) * -0.6f + std::sin(mid) * -0.8f);
          const float edge = Smooth(r * 0.35f, r * 0.55f, Len(q));
          const Col top = Mix(base, Rgb(255, 255, 255), 0.25f);
          const Col side =
              lit < 0 ? Mix(base, Rgb(255, 255, 255), 0.45f * -lit) : Scale(base, 1 - 0.45f * lit);
          return Mix(top, side, edge);
        });
  }

  const int size = 60;
  const float tracking = 0.5f;
  const float width = TextWidth(font, "Tessaly", size, 0, tracking);
  if (width < 0) return false;
  Mask letters{kW, kH, std::vector<float>(size_t(kW) * kH, 0.f)};
  const float left = 128, baseline = 124;
  RenderText(font, "Tessaly", size, left + (kW - 8 - left - width) / 2, baseline, 0, tracking,
             letters);
  const Fill teal = [baseline, size](V p) {
    const float t = (p.y - (baseline - size * 0.74f)) / (size * 0.98f);
    return Mix(Mix(Rgb(230, 255, 250), Rgb(90, 230, 210), t * 1.6f), Rgb(40, 150, 200),
               (t - 0.55f) * 2);
  };
  DressLettering(cv, letters, teal, Rgb(20, 70, 110), 2.0f);

  // An underline that fades out to the right, tying the name to the mark.
  const Sdf bar = [width, left](V p) {
    const float x1 = left + (kW - 8 - left - width) / 2 + 6, x2 = x1 + width - 10;
    return Segment(p, {x1, 146}, {x2, 146}, 2.4f);
  };
  Paint(cv, 0, 0, kW, kH, Grow(bar, 1.8f), Solid(Rgb(8, 12, 28)));
  Paint(cv, 0, 0, kW, kH, bar,
        [](V p) { return Mix(Rgb(150, 240, 110), Rgb(60, 180, 240), (p.x - 140) / 240); });
  out = cv.ToImage();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The game's own images: the board tiles, the grass under the board, the title backdrop and the
// game's logo

// Smooth value noise over a lattice of the given period, 0 to 1, the same on every build.
float Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xffffu) / 65535.f;
}
float Noise(float x, float y, int period, int seed) {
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

constexpr int kTile = 64;

void PaintTile(Canvas& cv, int cell, const Sdf& sdf, const Fill& fill, float opacity = 1) {
  Paint(cv, (cell % 4) * kTile, (cell / 4) * kTile, kTile, kTile, sdf, fill, opacity);
}

// The head: a round falcon's head seen from above, beak forward (right), eyes that blink
// between the two frames.
void DrawHeadTile(Canvas& cv, int cell, bool blink) {
  const V c = {30, 32};
  const Sdf skull = [c](V p) { return Circle(p, c, 22); };
  const Sdf beak = [c](V p) {
    return Polygon(p, {{c.x + 16, c.y - 10}, {c.x + 31, c.y}, {c.x + 16, c.y + 10}});
  };
  const Sdf head = [=](V p) { return SmoothUnion(skull(p), beak(p), 4); };
  PaintTile(cv, cell, Grow(Shift(head, {2, 3}), 3), Solid(Rgb(4, 2, 12, 0.5f)));
  // A light rim and a bright face, so the head stands out on the trail at a quarter size.
  PaintTile(cv, cell, Grow(head, 4.5f), Solid(Rgb(255, 246, 210)));
  PaintTile(cv, cell, Grow(head, 2.0f), Solid(Rgb(60, 24, 8)));
  PaintTile(cv, cell, skull, [c](V p) {
    const float l = std::clamp(1 - Len(p - (c + V{-8, -9})) / 34, 0.f, 1.f);
    return Mix(Rgb(226, 110, 30), Rgb(255, 214, 130), l);
  });
  // Dark crown stripes, the kestrel's moustache marks.
  for (float side : {-1.f, 1.f}) {
    PaintTile(
        cv, cell,
        [c, side](V p) {
          return Segment(p, {c.x - 14, c.y + side * 14}, {c.x + 2, c.y + side * 18}, 2.5f);
        },
        Solid(Rgb(70, 40, 30)));
  }
  PaintTile(cv, cell, beak, Vertical(Rgb(255, 230, 120), Rgb(220, 150, 40), c.y - 10, c.y + 10));
  for (float side : {-1.f, 1.f}) {
    const V eye = {c.x + 8, c.y + side * 9};
    if (blink) {
      PaintTile(cv, cell, [eye](V p) { return Segment(p, eye - V{4, 0}, eye + V{4, 0}, 1.4f); },
                Solid(Rgb(30, 14, 8)));
    } else {
      PaintTile(cv, cell, [eye](V p) { return Circle(p, eye, 5); }, Solid(Rgb(255, 250, 230)));
      PaintTile(cv, cell, [eye](V p) { return Circle(p, eye + V{1, 0}, 2.8f); },
                Solid(Rgb(20, 12, 10)));
      PaintTile(cv, cell, [eye](V p) { return Circle(p, eye + V{-0.5f, -1.5f}, 1.1f); },
                Solid(Rgb(255, 255, 255)));
    }
  }
}

// The item: a cut gem with a glow, readable both at 16 and at 32 units.
void DrawItemTile(Canvas& cv) {
  const V c = {32, 32};
  PaintTile(cv, 2, [c](V p) { return Circle(p, c, 29); },
            [c](V p) { return Rgb(255, 236, 120, 0.5f * std::pow(1 - Len(p - c) / 29, 1.5f)); });
  const auto gem = RegularPoints(c, 22, 6, 30);
  const Sdf body = [gem](V p) { return Polygon(p, gem); };
  PaintTile(cv, 2, Grow(body, 2.5f), Solid(Rgb(60, 24, 6)));
  PaintTile(cv, 2, body, [c](V p) {
    const V q = p - c;
    // Six facets, lit from the upper left.
    const float a = std::atan2(q.y, q.x);
    const float facet = std::floor((a + kPi) / (kPi / 3));
    const float mid = facet * (kPi / 3) - kPi + kPi / 6;
    const float lit = -(std::cos(mid) * -0.6f + std::sin(mid) * -0.8f);
    const Col base = Rgb(255, 196, 40);
    return lit < 0 ? Mix(base, Rgb(255, 255, 220), -0.7f * lit) : Scale(base, 1 - 0.4f * lit);
  });
  const auto table = RegularPoints(c, 10, 6, 30);
  PaintTile(cv, 2, [table](V p) { return Polygon(p, table); },
            Vertical(Rgb(255, 250, 200), Rgb(255, 210, 80), 22, 42));
  PaintTile(cv, 2, [c](V p) { return Circle(p, c + V{-7, -9}, 2.5f); }, Solid(Rgb(255, 255, 255)));
}

// The wall block: a bevelled stone with a mottled face, filling the whole cell so that bars of
// blocks read as one wall.
void DrawWallTile(Canvas& cv) {
  const Sdf stone = [](V p) { return Box(p, {32, 32}, {31, 31}, 5); };
  PaintTile(cv, 3, stone, Solid(Rgb(38, 34, 44)));
  PaintTile(cv, 3, [](V p) { return Box(p, {32, 32}, {27, 27}, 4); }, [](V p) {
    const float n = Noise(p.x / 9, p.y / 9, 64, 7) * 0.6f + Noise(p.x / 3, p.y / 3, 64, 8) * 0.4f;
    const float light = std::clamp((96 - p.x - p.y) / 96, -0.5f, 0.6f);
    const Col base = Mix(Rgb(112, 108, 124), Rgb(160, 154, 170), n);
    return light > 0 ? Mix(base, Rgb(220, 216, 230), light * 0.5f) : Scale(base, 1 + light * 0.6f);
  });
  PaintTile(cv, 3, [](V p) { return Segment(p, {16, 40}, {30, 30}, 1.2f); },
            Solid(Rgb(70, 66, 80, 0.8f)));
  PaintTile(cv, 3, [](V p) { return Segment(p, {30, 30}, {36, 18}, 1.0f); },
            Solid(Rgb(70, 66, 80, 0.8f)));
}

// The fence cell, the border and the trail: a glowing hedge tile that joins with its neighbours.
void DrawFenceTile(Canvas& cv) {
  PaintTile(cv, 4, [](V p) { return Box(p, {32, 32}, {32, 32}); }, Solid(Rgb(26, 70, 40)));
  PaintTile(cv, 4, [](V p) { return Box(p, {32, 32}, {26, 26}, 8); }, [](V p) {
    const float n = Noise(p.x / 6, p.y / 6, 64, 11);
    const float lit = std::clamp((80 - p.x - p.y) / 64, 0.2f, 1.f);
    return Mix(Rgb(70, 170, 80), Rgb(150, 230, 110), n * lit);
  });
  PaintTile(cv, 4, [](V p) { return Circle(p, {32, 32}, 9); }, Solid(Rgb(210, 250, 160, 0.8f)));
}

cv::plat::RgbaImage DrawGameTiles() {
  Canvas cv(4 * kTile, 4 * kTile);
  DrawHeadTile(cv, 0, false);
  DrawHeadTile(cv, 1, true);
  DrawItemTile(cv);
  DrawWallTile(cv);
  DrawFenceTile(cv);
  return cv.ToImage();
}

// The meadow under the board: tiling grass with blades and flowers, drawn unfiltered.
cv::plat::RgbaImage DrawGrass() {
  constexpr int kSize = 512;
  Canvas cv(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float n = Noise(x / 32.f, y / 32.f, 16, 21) * 0.55f +
                      Noise(x / 8.f, y / 8.f, 64, 22) * 0.3f + Hash(x, y, 23) * 0.15f;
      cv.Over(x, y, Mix(Rgb(34, 82, 30), Rgb(96, 160, 60), n), 1);
    }
  }
  for (int i = 0; i < 2600; ++i) {
    const float x = Hash(i, 0, 31) * kSize, y = Hash(i, 1, 31) * kSize;
    const float lean = (Hash(i, 2, 31) - 0.5f) * 6, tall = 5 + Hash(i, 3, 31) * 7;
    const Col blade = Mix(Rgb(60, 120, 40), Rgb(150, 210, 90), Hash(i, 4, 31));
    Paint(cv, int(x) - 8, int(y) - 14, 16, 16,
          [lean, tall](V p) { return Segment(p, {8, 15}, {8 + lean, 15 - tall}, 0.6f); },
          Solid(blade));
  }
  for (int i = 0; i < 90; ++i) {
    const float x = Hash(i, 0, 41) * kSize, y = Hash(i, 1, 41) * kSize;
    const Col petal = Hash(i, 2, 41) < 0.5f ? Rgb(250, 246, 220) : Rgb(250, 220, 90);
    Paint(cv, int(x) - 4, int(y) - 4, 8, 8, [](V p) { return Circle(p, {4, 4}, 2); }, Solid(petal));
    Paint(cv, int(x) - 4, int(y) - 4, 8, 8, [](V p) { return Circle(p, {4, 4}, 0.8f); },
          Solid(Rgb(230, 150, 40)));
  }
  return cv.ToImage();
}

// The title backdrop, four cells that the title screen blows up 24 times: 0 a band of distant
// hills, 1 the meadow's edge with tufts, 2 a range of mountains, 3 unused sky with a kestrel.
// The top of each cell stays transparent so the gradient behind shows through.
cv::plat::RgbaImage DrawMenuBackdrop() {
  Canvas cv(4 * kTile, kTile);
  const auto ridge = [](int cell, float base, float height, int seed, Col top, Col bottom) {
    return std::make_tuple(cell, base, height, seed, top, bottom);
  };
  const std::array<std::tuple<int, float, float, int, Col, Col>, 2> ranges = {
      ridge(0, 44, 8, 51, Rgb(58, 70, 120), Rgb(30, 36, 76)),
      ridge(1, 52, 5, 52, Rgb(60, 130, 56), Rgb(24, 64, 30))};
  for (const auto& [cell, base, height, seed, top, bottom] : ranges) {
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) {
        const float line = base - height * (Noise(x / 9.f, 0, 8, seed) * 0.75f +
                                            Noise(x / 3.f, 0, 32, seed + 1) * 0.25f);
        if (y < line) continue;
        cv.Over(cell * kTile + x, y, Mix(top, bottom, (y - line) / (kTile - line)), 1);
      }
    }
  }
  // Cell 2: a range of peaks, lit from the left, with snow on the high ones.
  struct Peak {
    float x, top, half_width;
  };
  constexpr std::array<Peak, 5> kPeaks = {
      {{6, 26, 16}, {20, 12, 18}, {36, 20, 15}, {49, 8, 19}, {62, 22, 14}}};
  for (int x = 0; x < kTile; ++x) {
    float line = kTile;
    int peak = 0;
    for (int i = 0; i < int(kPeaks.size()); ++i) {
      const Peak& k = kPeaks[size_t(i)];
      const float h = k.top + (kTile - k.top) * std::fabs(x + 0.5f - k.x) / k.half_width * 0.7f +
                      1.5f * Noise(x / 2.f, float(i), 32, 55);
      if (h < line) line = h, peak = i;
    }
    const bool sunny = x + 0.5f < kPeaks[size_t(peak)].x;
    for (int y = std::max(0, int(line)); y < kTile; ++y) {
      Col c = Mix(sunny ? Rgb(112, 104, 160) : Rgb(78, 72, 128), Rgb(40, 36, 80),
                  (y - line) / (kTile - line));
      if (kPeaks[size_t(peak)].top < 16 && y < line + 3 && y < 18) c = Rgb(226, 230, 252);
      cv.Over(2 * kTile + x, y, c, 1);
    }
  }
  // A kestrel hovering in cell 3.
  Paint(cv, 3 * kTile, 0, kTile, kTile,
        [](V p) {
          return Union(Polyline(p, {{20, 30}, {28, 26}, {32, 30}, {36, 26}, {44, 30}}, 1.2f),
                       Circle(p, {32, 30}, 1.6f));
        },
        Solid(Rgb(60, 40, 50)));
  return cv.ToImage();
}

// The game's logo over the start prompt: the two title words, the second in a warmer metal.
bool DrawGameLogo(const std::string& font, cv::plat::RgbaImage& out) {
  constexpr int kW = 560, kH = 170;
  Canvas cv(kW, kH);
  const int size = 72;
  const float shear = 0.1f, tracking = 1.0f;
  const float first = TextWidth(font, "Kestrow", size, shear, tracking);
  const float second = TextWidth(font, "Up", size, shear, tracking);
  if (first < 0 || second < 0) return false;
  const float gap = 26, start = (kW - first - gap - second) / 2;
  const float baseline = 118;
  Mask kestrow{kW, kH, std::vector<float>(size_t(kW) * kH, 0.f)};
  Mask up{kW, kH, std::vector<float>(size_t(kW) * kH, 0.f)};
  RenderText(font, "Kestrow", size, start, baseline, shear, tracking, kestrow);
  RenderText(font, "Up", size, start + first + gap, baseline, shear, tracking, up);
  const Fill sky = [baseline, size](V p) {
    const float t = (p.y - (baseline - size * 0.75f)) / (size * 0.78f);
    return Mix(Rgb(230, 250, 255), Rgb(70, 170, 230), std::clamp(t, 0.f, 1.f));
  };
  const Fill ember = [baseline, size](V p) {
    const float t = (p.y - (baseline - size * 0.75f)) / (size * 0.78f);
    return Mix(Rgb(255, 240, 150), Rgb(240, 110, 40), std::clamp(t, 0.f, 1.f));
  };
  DressLettering(cv, kestrow, sky, Rgb(24, 60, 120), 2.4f);
  DressLettering(cv, up, ember, Rgb(120, 40, 16), 2.4f);
  // A trail swooping under the words, ending in a gem.
  const Sdf trail = [](V p) {
    return Polyline(
        p, {{80, 142}, {220, 142}, {220, 154}, {400, 154}, {400, 142}, {460, 142}}, 2.6f);
  };
  Paint(cv, 0, 0, kW, kH, Grow(trail, 2), Solid(Rgb(10, 30, 16)));
  Paint(cv, 0, 0, kW, kH, trail, Solid(Rgb(120, 220, 100)));
  const auto gem = RegularPoints({476, 142}, 9, 6, 30);
  Paint(cv, 0, 0, kW, kH, [gem](V p) { return Polygon(p, gem) - 2; }, Solid(Rgb(60, 24, 6)));
  Paint(cv, 0, 0, kW, kH, [gem](V p) { return Polygon(p, gem); },
        Vertical(Rgb(255, 250, 200), Rgb(255, 170, 30), 133, 151));
  out = cv.ToImage();
  return true;
}

bool Save(const std::string& path, const cv::plat::RgbaImage& image) {
  if (cv::plat::SavePng(path, image, 9)) return true;
  std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: make_images <common_dir> <game_dir> <maker_font.ttf> <site_font.ttf>\n");
    return 2;
  }
  const std::string common = std::string(argv[1]) + "/";
  const std::string game = std::string(argv[2]) + "/";
  bool ok = Save(common + "icons.png", DrawIcons());
  ok = Save(game + "badges.png", DrawBadges()) && ok;
  cv::plat::RgbaImage logo;
  if (DrawMakerLogo(argv[3], logo)) {
    ok = Save(common + "logo.png", logo) && ok;
  } else {
    std::fprintf(stderr, "make_images: cannot use font %s\n", argv[3]);
    ok = false;
  }
  if (DrawSiteLogo(argv[4], logo)) {
    ok = Save(common + "Tessaly.png", logo) && ok;
  } else {
    std::fprintf(stderr, "make_images: cannot use font %s\n", argv[4]);
    ok = false;
  }
  ok = Save(game + "gfx.png", DrawGameTiles()) && ok;
  ok = Save(game + "grass.png", DrawGrass()) && ok;
  ok = Save(game + "menu.png", DrawMenuBackdrop()) && ok;
  if (DrawGameLogo(argv[4], logo)) {
    ok = Save(game + "logo.png", logo) && ok;
  } else {
    std::fprintf(stderr, "make_images: cannot use font %s\n", argv[4]);
    ok = false;
  }
  return ok ? 0 : 1;
}
