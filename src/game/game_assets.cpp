// The game's load hook: the engine test, the music samples and the game's own images, after every
// display-mode change.
#include "audio/music_generator.h"
#include "engine/engine_test.h"
#include "engine/load_report.h"
#include "game/game_state.h"
#include "platform/draw.h"

namespace cv {

std::array<int, 10000> Grid{};
std::array<int, 10000> Path{};
std::array<int, 31> MyBest{};
int score = 0;
int gamelogo = 0, menuimg = 0, menuimgb = 0, gfx = 0, grass = 0;

namespace {
void Reload(int& slot, int image) {
  plat::FreeImage(slot);
  slot = image;
}
}  // namespace

int LoadGame() {
  AimFor(60, 2);
  VXLM_Load();
  constexpr int kMaskedFiltered = plat::kImageMasked | plat::kImageFiltered;
  Reload(gamelogo, LoadImageReported("logo.png", kMaskedFiltered));
  Reload(menuimg, LoadAnimImageReported("menu.png", 64, 64, 0, 4, kMaskedFiltered));
  Reload(menuimgb, LoadAnimImageReported("menu.png", 64, 64, 0, 4, plat::kImageMasked));
  Reload(gfx, LoadAnimImageReported("gfx.png", 64, 64, 0, 16, kMaskedFiltered));
  Reload(grass, LoadImageReported("grass.png", plat::kImageMasked));
  return 0;
}

}  // namespace cv
