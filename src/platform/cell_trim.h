// The parts of an image's cells that can change a pixel: drawn with alpha or additive
// blending a fully transparent texel leaves the screen as it was, so only these boxes are shaded.
#pragma once

#include <vector>

#include "platform/png_io.h"

namespace cv::plat::render {

// A box in texel units, relative to the top-left corner of its cell.
struct TexelBox {
  float x0, y0, x1, y1;
};

// The visible parts of one cell, as a whole and as a grid of tiles with the empty tiles left out.
// The tiles never overlap, so each pixel is blended once; the whole box is for turned draws.
struct CellTrim {
  bool empty = true;
  TexelBox whole{};
  std::vector<TexelBox> tiles;
};

// Trims the cell at (cell_x, cell_y) of the texture. A filtered texel reaches half a texel beyond
// itself (into neighbouring cells too), a nearest-sampled one covers exactly its square. Without
// tiling, a cell of any size is one box and the tiles are left empty.
CellTrim TrimCell(const RgbaImage& texture, int cell_x, int cell_y, int cell_w, int cell_h,
                  bool filtered, bool tiled = true);

}  // namespace cv::plat::render
