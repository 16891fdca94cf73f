// A second game on the engine, for the tests only (never installed or shipped): one screen, a
// basket at the bottom that the player steers left and right, and pebbles that fall one at a time.
// A caught pebble scores 10; the third one missed ends the game. It keeps the seam between the
// engine and a game honest: it reaches the engine only through what a game may call.
#pragma once

#include "engine/game_module.h"

namespace catch_game {

// The pebble's fall a frame and the basket's step a frame, in canvas units.
inline constexpr int kFall = 48;
inline constexpr int kStep = 40;
// The pebbles a game may miss before it is over.
inline constexpr int kMisses = 3;

// What the play loop keeps, for a test to look at.
struct State {
  int basket_x = 0;
  int pebble_x = 0, pebble_y = 0;
  int pebbles = 0;  // pebbles dropped so far, the one falling included
  int caught = 0;
  int missed = 0;
  int loads = 0;    // times the engine ran the load hook
};
extern State state;

const cv::GameModule& CatchGame();

}  // namespace catch_game
