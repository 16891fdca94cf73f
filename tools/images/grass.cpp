// The meadow under the board: tiling grass with blades and flowers, drawn unfiltered.
#include "images/pictures.h"

#include "images/draw_kit.h"

namespace img {

cv::plat::RgbaImage DrawGrass() {
  constexpr int kSize = 512;
  Canvas cv(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // The three weights add up to 1. The 16 and 64 match 512 / 32 and 512 / 8, the noise cells
      // across the picture, so kSize and the divisors must change together with them to keep the
      // tiling.
      const float n = Noise(x / 32.f, y / 32.f, 16, 21) * 0.55f +
                      Noise(x / 8.f, y / 8.f, 64, 22) * 0.3f + Hash(x, y, 23) * 0.15f;
      cv.Over(x, y, Mix(Rgb(34, 82, 30), Rgb(96, 160, 60), n), 1);
    }
  }
  for (int i = 0; i < 2600; ++i) {
    const float x = Hash(i, 0, 31) * kSize, y = Hash(i, 1, 31) * kSize;
    // Hash's second argument gives separate draws for the same i. With lean from -3 to 3 and tall
    // from 5 to 12, a blade rooted at (8, 15) has its tip inside the 16 pixel box.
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

}  // namespace img
