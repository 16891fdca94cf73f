// The game in use, and its identity as the engine's globals.
#include "engine/game_module.h"

#include <cstdlib>
#include <string>

#include "engine/game_identity.h"

namespace cv {

// A game made current by a static initialiser (the test programs do that) must not be overwritten
// by these definitions' own initialisation: the number is constant-initialised, and the words are
// constructed before every static object without a priority of its own.
constinit int GameWeek = 0;
__attribute__((init_priority(101))) std::string GameName1;
__attribute__((init_priority(101))) std::string GameName2;

namespace {
constinit const GameModule* g_game = nullptr;
}  // namespace

void UseGame(const GameModule& game) {
  g_game = &game;
  GameWeek = game.number;
  GameName1 = game.title1;
  GameName2 = game.title2;
}

const GameModule& CurrentGame() {
  // Every entry point is called through here: running without a game is a fault of the program
  // that links the engine, never of a player's files.
  if (g_game == nullptr) std::abort();
  return *g_game;
}

}  // namespace cv
