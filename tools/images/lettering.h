// Lettering for the logos: a text rendered by FreeType into a coverage mask, grown, blurred and
// lit, then dressed with shadow, outline, rim and a bevelled face.
#pragma once

#include <string>
#include <vector>

#include "images/draw_kit.h"

namespace img {

struct Mask {
  int w = 0, h = 0;
  std::vector<float> a;
  float At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return a[size_t(y) * w + x];
  }
};

// Renders the text with its pen starting at (x, y) (y the baseline) into the mask. shear slants
// the letters (0.2 for a light italic); tracking adds pixels between letters. Returns the
// pen's end x, or -1 when the font cannot be used.
float RenderText(const std::string& font_path, const std::string& text, int pixels, float x,
                 float y, float shear, float tracking, Mask& mask);
// Width of a text as RenderText would set it, for centring.
float TextWidth(const std::string& font_path, const std::string& text, int pixels, float shear,
                float tracking);
Mask Dilate(const Mask& m, float radius);
Mask Blur(const Mask& m, int radius);
void PaintMask(Canvas& cv, const Mask& m, V offset, const Fill& fill);
// Bevel light of a letter mask: the slope of a softened copy, lit from the upper left.
Mask BevelLight(const Mask& m, int softness);
// Dresses lettering: shadow, dark outline, a coloured rim, then the lit face.
void DressLettering(Canvas& cv, const Mask& letters, const Fill& face, Col rim, float rim_width);

}  // namespace img
