// The game's shared tables and its load hook.
#pragma once

#include <array>

namespace cv {

extern std::array<int, 400> CPal;
extern std::array<int, 10000> Grid;
extern std::array<int, 10000> Path;
extern std::array<int, 31> MyBest;
extern int score;
extern int gamelogo, menuimg, menuimgb, gfx, grass;

// Stores the game's 28 built-in colours as the target palette.
int InkCPC();
int AddInk(int n, int r, int g, int b);
// Moves every current palette value toward its target by at most step.
int SweepInk(int step);

// The game's load hook, run after every display-mode change.
int LoadGame();

}  // namespace cv
