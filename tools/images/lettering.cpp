// The logos' lettering, rendered with FreeType and dressed in layers.
#include "images/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace img {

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

}  // namespace img
