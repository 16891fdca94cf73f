// The title screen's background: the engine's gradient, then three copies of one small picture
// scaled up 24 times as layers at different depths, which slide in and shift against the mouse
// (the nearer a layer, the more). Also the slide-in step that every sliding element follows.
#include <array>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "frontend/front_end_state.h"
#include "platform/input.h"

namespace cv {

namespace {

constexpr int kBackgroundScale = 24;

struct BackgroundPair {
  int frame;
  float x_divisor;
  float y_divisor;
};

// Farthest first, so the nearer layers lie over it.
constexpr std::array<BackgroundPair, 3> kPairs = {{{0, 256.0f, 150.0f},
                                                    {2, 100.0f, 50.0f},
                                                    {1, 32.0f, 20.0f}}};

// The y of each pair before parallax: pair 1 slides down from above, pairs 2 and 3 rise.
int PairBaseY(int pair) {
  const int away = kSlideInDone - SlideIn;
  switch (pair) {
    case 0: return VScrh / 2 - 32 * kBackgroundScale - 50 * away;
    case 1: return VScrh - 54 * kBackgroundScale + 64 * away;
    default: return VScrh / 2 - 28 * kBackgroundScale + 50 * away;
  }
}

}  // namespace

void FrontBackground() {
  CLS3d(1);
  ResetDraw();
  AddGradient();
  SetSize(static_cast<float>(kBackgroundScale), kSameScale);
  // Window pixels, not canvas units: the parallax range follows the display size.
  const float parallax_x = static_cast<float>(VScrw - plat::MouseX());
  const float parallax_y = static_cast<float>(VScrh - plat::MouseY());
  const int base_x = VScrw / 2 - 32 * kBackgroundScale;
  for (int pair = 0; pair < static_cast<int>(kPairs.size()); ++pair) {
    const BackgroundPair& p = kPairs[static_cast<size_t>(pair)];
    const int x = static_cast<int>(static_cast<float>(base_x) + parallax_x / p.x_divisor);
    const int y = static_cast<int>(static_cast<float>(PairBaseY(pair)) + parallax_y / p.y_divisor);
    SetCol(255, 255, 255, 1);
    drawimg(menuimgb, x, y, p.frame, LayerMain);
    SetCol(255, 255, 255, 0.4f);
    drawimg(menuimg, x, y, p.frame, LayerMain);
  }
  ResetDraw();
}

void SlideInStep() {
  if (SlideIn < kSlideInDone) ++SlideIn;
}

}  // namespace cv
