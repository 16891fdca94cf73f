// A second game on the engine, for the tests only (never installed or shipped): one screen, a
// basket at the bottom that the player steers left and right with the keys or sends to a click of
// the mouse, and pebbles that fall one at a time. A caught pebble scores 10 and rings its own
// sound; the third one missed ends the game. Its pictures, its sound and its font are files of its
// own folder. It keeps the seam between the engine and a game honest: it reaches the engine only
// through what engine/game_api.h offers a game.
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
  int clicks = 0;   // clicks of the left button taken in play
  int loads = 0;    // times the engine ran the load hook
  // The game's own assets, loaded again with every display mode.
  int sheet = 0;    // pebbles.png: cell 0 the pebble, cell 1 the basket
  int font = 0;     // its own face, for the count
};
extern State state;

// The game's module, which ku_add_game's MODULE names for the main it writes.
const cv::GameModule& CatchGame();

// The file names of its own assets in its folder.
inline constexpr const char* kSheetFile = "pebbles.png";
inline constexpr const char* kFontFile = "DejaVuSansMono-Bold.ttf";
// The sound effect a catch plays: 001.wav of its folder.
inline constexpr int kCatchSound = 1;
// Its font's pixel size, in canvas units.
inline constexpr int kFontSize = 48;

}  // namespace catch_game
