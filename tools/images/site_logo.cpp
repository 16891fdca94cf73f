// The community site's logo (Common/Tessaly.png): a tessellation of hexagons beside the name.
#include "images/pictures.h"

#include "images/lettering.h"

namespace img {

// Paints back to front on a local canvas, so later layers cover earlier ones: mark, lettering,
// underline. The image reaches out only at the end; a font that cannot be measured returns false
// and leaves out untouched.
bool DrawSiteLogo(const std::string& font, cv::plat::RgbaImage& out) {
  constexpr int kW = 400, kH = 200;
  Canvas cv(kW, kH);
  // A tessellation of hexagonal tiles, the community's mark, left of the name.
  const float r = 17;
  // These steps put all six outer centres 29.4 pixels from the middle one, since the diagonal
  // offsets (14.7, 25.5) have that same length.
  const float dx = r * std::sqrt(3.f), dy = r * 1.5f;
  const std::array<V, 7> tiles = {V{0, 0},         V{dx, 0},      V{-dx, 0},     V{dx / 2, -dy},
                                  V{-dx / 2, -dy}, V{dx / 2, dy}, V{-dx / 2, dy}};
  const std::array<Col, 7> shades = {Rgb(120, 250, 220), Rgb(60, 200, 230), Rgb(150, 230, 90),
                                     Rgb(90, 160, 250),  Rgb(60, 220, 160), Rgb(200, 250, 120),
                                     Rgb(50, 140, 220)};
  const V mark = {70, 100};
  std::vector<std::vector<V>> hexes;
  // Shrinking the radius by 1.6 and then subtracting 1.0 from the distance rounds the corners and
  // keeps a thin dark seam between neighbours.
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
          // The angle picks one of six 60-degree sectors, and mid is that sector's central
          // direction. An angle of exactly pi gives facet 6, whose direction matches facet 0.
          const float facet = std::floor((a + kPi) / (kPi / 3));
          const float mid = facet * (kPi / 3) - kPi + kPi / 6;
          // Negative means facing the light: towards the upper left mid is -150 degrees and lit
          // about -0.92, so the side is mixed 41% towards white.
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
  // Same size as the canvas, so mask and canvas coordinates coincide.
  Mask letters{kW, kH, std::vector<float>(size_t(kW) * kH, 0.f)};
  const float left = 128, baseline = 124;
  // Centres the name between x 128 and 392: a width of 200 starts at 160.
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
    // Repeats the start position passed to RenderText, so both must change together.
    const float x1 = left + (kW - 8 - left - width) / 2 + 6, x2 = x1 + width - 10;
    return Segment(p, {x1, 146}, {x2, 146}, 2.4f);
  };
  Paint(cv, 0, 0, kW, kH, Grow(bar, 1.8f), Solid(Rgb(8, 12, 28)));
  Paint(cv, 0, 0, kW, kH, bar,
        [](V p) { return Mix(Rgb(150, 240, 110), Rgb(60, 180, 240), (p.x - 140) / 240); });
  out = cv.ToImage();
  return true;
}

}  // namespace img
