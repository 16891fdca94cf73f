// The maker's logo (Common/logo.png): the maker's name in lettering over a fine rule.
#include "images/pictures.h"

#include "images/lettering.h"

namespace img {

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

}  // namespace img
