// Kestrow Up's module: what the engine runs when src/main.cpp starts the game.
#pragma once

#include "engine/game_module.h"

namespace cv {

const GameModule& KestrowUp();

}  // namespace cv
