// Kestrow Up's load hook: the board's images, after every display-mode change. A file here that
// fails is logged with the game folder before its name.
#include <string>

#include "engine/load_report.h"
#include "engine/utilities.h"
#include "game/game_state.h"
#include "platform/draw.h"

namespace cv {

std::array<int, 10000> Grid{};
std::array<int, 10000> Path{};
int gfx = 0, grass = 0;

int LoadGame() {
  constexpr int kMaskedFiltered = plat::kImageMasked | plat::kImageFiltered;
  // These loads follow the engine test's lines with no step line of their own.
  const std::string folder = GameFolderName();
  ReloadImage(gfx, LoadAnimImageReported("gfx.png", 64, 64, 0, 16, kMaskedFiltered, folder));
  ReloadImage(grass, LoadImageReported("grass.png", plat::kImageMasked, folder));
  return 0;
}

}  // namespace cv
