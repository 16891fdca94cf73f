// Kestrow Up's entry points for the engine. Its number and title come from the build
// (ku_add_game in CMakeLists.txt), through the generated game_info.h.
#include "game/kestrow_up.h"

#include "game/game_state.h"
#include "game_info.h"

namespace cv {

void ResetGame() {
  CPal.fill(0);
  Grid.fill(0);
  Path.fill(0);
  InkCPC();
  SweepInk(1024);
}

const GameModule& KestrowUp() {
  static constexpr GameModule kModule{game_info::kNumber, game_info::kTitle1, game_info::kTitle2,
                                      ResetGame, LoadGame, PlayGame};
  return kModule;
}

}  // namespace cv
