// The title backdrop, four cells that the title screen blows up 24 times: 0 a band of distant
// hills, 1 the meadow's edge with tufts, 2 a range of mountains, 3 unused sky with a kestrel.
// The top of each cell stays transparent so the gradient behind shows through.
#include "images/pictures.h"

#include "images/draw_kit.h"

namespace img {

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

}  // namespace img
