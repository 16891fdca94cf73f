// Kestrow Up's own tables, its board and level state, the palette and banner, and its entry
// points (handed to the engine by its module, game/kestrow_up.h).
#pragma once

#include <array>
#include <string>

namespace cv {

extern std::array<int, 400> CPal;
extern std::array<int, 10000> Grid;
extern std::array<int, 10000> Path;
extern int gfx, grass;

// Board cell codes; cell (x, y) of the 56 x 56 board is at y * 100 + x.
inline constexpr int kBoardSize = 56;
inline constexpr int CellEmpty = 0;
inline constexpr int CellItem = 2;
inline constexpr int CellWall = 3;
inline constexpr int CellFence = 4;
inline constexpr int CellWallMark = 6;
inline constexpr int CellIndex(int x, int y) { return y * 100 + x; }

// The head (the generator's cursor while a level is built) and the level state.
extern int px, py;
// 0 stopped, 1 right, 2 down, 3 left, 4 up.
extern int pd;
extern int pm, stepped;
extern int Level;
extern int target;
extern int gspd, gtick;
extern std::string FinR;

// Builds a new level, trying again until one passes its test.
void GetLev();
// Extends the route by one straight run from (px, py); gives up quietly after 101 tries.
void Rotate();

// Stores the game's 28 built-in colours as the target palette.
int InkCPC();
int AddInk(int n, int r, int g, int b);
// Moves every current palette value toward its target by at most step.
int SweepInk(int step);
// New targets: every ink's current colour with its channels rotated (ink 27 stays light red).
int inkRND();
// The current colour of ink n (13 for an ink outside 0..27) as the drawing colour, with a shimmer
// when a phase (degrees) is not 0; alpha goes to SetCol (its sentinel keeps the alpha).
int Ink(int n, float phaseA, float phaseB, float alpha);
// As Ink at 0.3 of the colour.
int Inkc(int n, float phaseA, float phaseB, float alpha);
// As Ink at 0.4 of the colour, with a weaker shimmer.
int Inkb(int n, float phaseA, float phaseB, float alpha);
// A bright ink drawn at random.
int LightCol();
// The ribbon banner centred on (x, y): band, two stripes and the text, sliding in as slide goes
// to 0.
int Twibbon(float x, float y, const std::string& text, float slide, int size, int bandInk,
            int stripeInk, int textInk, float alpha);

// The game's load hook, run after every display-mode change: the board's images.
int LoadGame();
// One whole game, from the first level to the name prompt and the new score record.
int PlayGame();
// The game's tables as a start leaves them: the palette at its built-in colours, the board empty.
void ResetGame();

}  // namespace cv
