// Program start-up: the shared tables and their defaults, the debug log banner, the settings,
// the first display mode, and the hand-over to the title screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cv {

extern std::array<std::string, 100> Credit;
extern int credits;
extern int MouseInput;
extern int AvailablePlayers;

// The settings folder, relative to the program's folder.
inline constexpr const char* kSettingsFolder = "Files/";

// Runs the start-up sequence of the game in use (UseGame, engine/game_module.h) from the program's
// folder; returns the start mark, the clock before which the title screen must not show. The
// whole program, RunProgram, is in engine/game_module.h.
int32_t StartUp();

}  // namespace cv
