// The game's load hook: the engine test, the music samples and the game's own images, after every
// display-mode change. A file here that fails is logged with the game folder before its name.
#include <string>

#include "audio/music_generator.h"
#include "engine/engine_test.h"
#include "engine/load_report.h"
#include "engine/utilities.h"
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
  // These loads follow the engine test's lines with no step line of their own.
  const std::string folder = GameFolderName();
  Reload(gamelogo, LoadImageReported("logo.png", kMaskedFiltered, folder));
  const ImagePair menu = LoadImagePairReported("menu.png", 64, 64, 4, folder);
  Reload(menuimg, menu.filtered);
  Reload(menuimgb, menu.sharp);
  Reload(gfx, LoadAnimImageReported("gfx.png", 64, 64, 0, 16, kMaskedFiltered, folder));
  Reload(grass, LoadImageReported("grass.png", plat::kImageMasked, folder));
  return 0;
}

}  // namespace cv
