// Trimming of image cells to the boxes of their visible texels (see cell_trim.h).
#include "platform/cell_trim.h"

#include <algorithm>

namespace cv::plat::render {

namespace {

// Cells up to this size stay one box; larger ones (scaled-up pictures) are cut into tiles.
constexpr int kSingleBoxLimit = 32;
constexpr int kTile = 8;

bool Visible(const RgbaImage& texture, int x, int y) {
  x = std::clamp(x, 0, texture.width - 1);  // clamp-to-edge sampling repeats the border texels
  y = std::clamp(y, 0, texture.height - 1);
  return texture.pixels[(static_cast<size_t>(y) * static_cast<size_t>(texture.width) + static_cast<size_t>(x)) * 4 + 3] != 0;
}

// The part of the box [x0, x1) by [y0, y1) (texture texels) that a visible texel reaches,
// clipped to that box; false when none does.
bool Reach(const RgbaImage& texture, int x0, int y0, int x1, int y1, bool filtered, TexelBox& out) {
  // A filtered texel reaches half a texel beyond itself. A nearest one covers just its square, but
  // a pixel centred on the square's edge may sample either side, so it gets the same half texel:
  // the box's edges then lie where only transparent texels can be sampled.
  (void)filtered;
  const int ring = 1;
  const float spread = 0.5f;
  float lx = 1e9f, ly = 1e9f, hx = -1e9f, hy = -1e9f;
  for (int y = y0 - ring; y < y1 + ring; ++y) {
    for (int x = x0 - ring; x < x1 + ring; ++x) {
      if (!Visible(texture, x, y)) continue;
      lx = std::min(lx, static_cast<float>(x) - spread);
      ly = std::min(ly, static_cast<float>(y) - spread);
      hx = std::max(hx, static_cast<float>(x + 1) + spread);
      hy = std::max(hy, static_cast<float>(y + 1) + spread);
    }
  }
  lx = std::max(lx, static_cast<float>(x0));
  ly = std::max(ly, static_cast<float>(y0));
  hx = std::min(hx, static_cast<float>(x1));
  hy = std::min(hy, static_cast<float>(y1));
  if (lx >= hx || ly >= hy) return false;
  out = {lx, ly, hx, hy};
  return true;
}

TexelBox Relative(const TexelBox& box, int cell_x, int cell_y) {
  const auto cx = static_cast<float>(cell_x), cy = static_cast<float>(cell_y);
  return {box.x0 - cx, box.y0 - cy, box.x1 - cx, box.y1 - cy};
}

}  // namespace

CellTrim TrimCell(const RgbaImage& texture, int cell_x, int cell_y, int cell_w, int cell_h, bool filtered,
                  bool tiled) {
  CellTrim trim;
  const bool grid = tiled && (cell_w > kSingleBoxLimit || cell_h > kSingleBoxLimit);
  const int step_x = grid ? kTile : cell_w, step_y = grid ? kTile : cell_h;
  for (int ty = cell_y; ty < cell_y + cell_h; ty += step_y) {
    for (int tx = cell_x; tx < cell_x + cell_w; tx += step_x) {
      TexelBox box{};
      const int ex = std::min(tx + step_x, cell_x + cell_w), ey = std::min(ty + step_y, cell_y + cell_h);
      if (!Reach(texture, tx, ty, ex, ey, filtered, box)) continue;
      const TexelBox local = Relative(box, cell_x, cell_y);
      if (trim.empty) {
        trim.whole = local;
      } else {
        trim.whole = {std::min(trim.whole.x0, local.x0), std::min(trim.whole.y0, local.y0),
                      std::max(trim.whole.x1, local.x1), std::max(trim.whole.y1, local.y1)};
      }
      trim.empty = false;
      if (tiled) trim.tiles.push_back(local);
    }
  }
  return trim;
}

}  // namespace cv::plat::render
