// The ribbon banner: a band across the canvas, two thin stripes and a line of text in palette
// inks, sliding into place and fading in as its slide amount goes to 0.
#include <algorithm>
#include <cmath>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "game/game_state.h"
#include "platform/draw.h"

namespace cv {

int Twibbon(float x, float y, const std::string& text, float slide, int size, int bandInk,
            int stripeInk, int textInk, float alpha) {
  const float fade = std::clamp((1.0f - std::fabs(slide) / 16.0f) * alpha, 0.0f, 1.0f);
  const int bx = static_cast<int>(x + 94 * slide);
  const int cy = static_cast<int>(y);
  const float span = 2.0f * static_cast<float>(VScrw);
  Ink(bandInk, 0, 0, 1);
  plat::SetAlpha(fade);
  plat::DrawRect(static_cast<float>(bx - VScrw), static_cast<float>(cy - 16 * size), span,
                 static_cast<float>(32 * size));
  const int sx = static_cast<int>(x - 94 * slide);
  Ink(stripeInk, 0, 0, 1);
  plat::SetAlpha(fade);
  plat::DrawRect(static_cast<float>(sx - VScrw), cy - 19.0f * size - 4 * slide, span, 6);
  plat::DrawRect(static_cast<float>(sx - VScrw), cy + 13.0f * size + 4 * slide, span, 6);
  Ink(textInk, 0, 0, 1);
  plat::SetAlpha(std::clamp(alpha, 0.0f, 1.0f));
  Text(static_cast<int>(x - 64 * slide), cy, text, 1, 1);
  return 0;
}

}  // namespace cv
