// The game's logo over the start prompt: the two title words, the second in a warmer metal, and
// a trail under them. The title screen sets the logo's lower edge on the prompt's centre line, so
// the image ends in a transparent margin deeper than half the prompt's line at the largest face
// any display size loads: the art stays clear of the prompt's text everywhere.
#include "images/pictures.h"

#include "images/lettering.h"

namespace img {

bool DrawGameLogo(const std::string& font, cv::plat::RgbaImage& out) {
  // The art fills the top 170 rows; the rest is the margin above the prompt.
  constexpr int kW = 560, kArt = 170, kMargin = 30, kH = kArt + kMargin;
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

}  // namespace img
