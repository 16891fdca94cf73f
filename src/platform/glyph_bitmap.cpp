// GlyphCoverage: each pixel mode unpacked on its own, one row at a time, after checking that the
// pitch holds a whole row of that mode.
#include "platform/glyph_bitmap.h"

#include <algorithm>
#include <cstddef>

namespace cv::plat {

namespace {

// The bytes one row of this width takes in the bitmap's pixel mode; 0 for a mode not read here.
size_t RowBytes(const FT_Bitmap& bitmap) {
  const size_t width = bitmap.width;
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (width + 7) / 8;
    case FT_PIXEL_MODE_GRAY2: return (width + 3) / 4;
    case FT_PIXEL_MODE_GRAY4: return (width + 1) / 2;
    case FT_PIXEL_MODE_GRAY: return width;
    case FT_PIXEL_MODE_BGRA: return width * 4;
    default: return 0;
  }
}

uint8_t Coverage(const FT_Bitmap& bitmap, const unsigned char* row, size_t c) {
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[c / 8] >> (7 - c % 8) & 1) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return static_cast<uint8_t>((row[c / 4] >> (6 - 2 * (c % 4)) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4: return static_cast<uint8_t>((row[c / 2] >> (c % 2 == 0 ? 4 : 0) & 15) * 17);
    case FT_PIXEL_MODE_BGRA: return row[c * 4 + 3];
    default: break;
  }
  // 8-bit grey, in as many levels as the face gives (256 but for a few strikes).
  const int levels = bitmap.num_grays;
  if (levels <= 1 || levels >= 256) return row[c];
  return static_cast<uint8_t>(std::min(255, row[c] * 255 / (levels - 1)));
}

}  // namespace

bool GlyphCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>& out) {
  const size_t width = bitmap.width, rows = bitmap.rows;
  const long pitch = bitmap.pitch;
  const size_t stride = static_cast<size_t>(pitch < 0 ? -pitch : pitch);
  const size_t row_bytes = RowBytes(bitmap);
  if (bitmap.buffer == nullptr || row_bytes == 0 || stride < row_bytes) return false;
  // With a negative pitch the buffer begins with the lowest row, and the pitch still steps down.
  const unsigned char* top = bitmap.buffer;
  if (pitch < 0 && rows > 0) top += stride * (rows - 1);
  out.resize(width * rows);
  for (size_t r = 0; r < rows; ++r) {
    const unsigned char* row = top + static_cast<ptrdiff_t>(r) * pitch;
    for (size_t c = 0; c < width; ++c) out[r * width + c] = Coverage(bitmap, row, c);
  }
  return true;
}

}  // namespace cv::plat
