// FreeType's glyph bitmaps as the text atlas's 8-bit coverage. FreeType hands back whatever the
// face holds: 8-bit grey for outlines, 1 bit a pixel for bitmap strikes (2 or 4 bits in some),
// BGRA for colour glyphs, rows stored bottom first when the pitch is negative.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

namespace cv::plat {

// width x rows coverage values (0 to 255), top row first; BGRA gives its alpha. False, with out
// left as it was, for a mode not read here (the LCD modes), a missing buffer, or a pitch too
// short for a row, so nothing is ever read past the bitmap's rows.
bool GlyphCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>& out);

}  // namespace cv::plat
