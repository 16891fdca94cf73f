// The frame service fps, which ends every frame of every screen, and the state it keeps.
#pragma once

#include <cstdint>

namespace cv {

// The clock (MMillisecs) when the last frame ended.
extern int32_t LastFrame;
extern int Frametook;
extern int frameavg;
extern int FramesPerSec;
// 1 while the debug overlay shows (F12 toggles it; the engine test clears it at start-up).
extern int DebugMode;
// Where the player is: 0 the front end (and the name prompt), 1 a game in play, 2 its pause
// screen. A game's play runs with 1; only with 1 does Escape open the pause screen.
extern int InGame;
// The clock (plat::Millisecs) when the game started: the start prompt sets it just before the
// game's play runs, and fps moves it on by the time spent on the pause screen, so the clock less
// GameStart is the time played.
extern int32_t GameStart;
// The pointer on the canvas, in canvas units, as the last fps took it (mx, my) and the fps before
// (wx, wy).
extern int mx, my, wx, wy;
// Counts, not flags: the clicks of the left (mh1) and right (mh2) mouse buttons since the fps
// before, taken by the last fps in the same step as mx and my, so that a click goes with the
// pointer where it was then, not where the button went down. Usually 0 or 1; every reader of the
// frame (the options overlay too) sees the same counts.
extern int mh1, mh2;
// The collection figure of the debug overlay.
extern int64_t CollectionFigure;

// What fps returns in the frame where the player chose "Quit" on the pause screen. The game's play
// then ends its loop and still calls GameRun::Finish (engine/game_run.h), so that the game goes
// through the name prompt to its record, as every game that ends does.
inline constexpr int FpsQuit = 99;
// What fps returns in the frame where the player chose "Continue" on the pause screen.
inline constexpr int FpsContinue = 1;

// Ends the frame of any screen: every screen's loop draws its frame and then calls fps once. In
// this order it draws the score pop-ups; Tab opens or closes the options overlay (and saves the
// settings); F11 saves a screenshot; Escape during a game (InGame == 1) runs the pause screen,
// whose own frames end here too; it runs the options overlay while it is open, F12 toggles the
// debug overlay, and it draws the pointer; it takes the frame's pointer and clicks (mx, my, mh1,
// mh2); it waits until the frame's time is up, ticks the music, draws the comments and shows the
// frame. A way out asked in the frame (Escape on the title screen, the close button, Alt+F4, a
// stop signal, the display's loss) ends the program here: fps then never returns.
// - rate: not read; the frame time is fixed and slow-system mode skips every other draw. Screens
//   pass UseFPS (engine/engine_test.h).
// - flag: not read; screens pass 0.
// - showPointer: 1 draws the mouse pointer (the options overlay draws it whatever this is);
//   screens pass MouseInput (engine/startup.h), which is 0.
// Returns FpsQuit or FpsContinue in the frame where the pause screen ended with that choice, and
// 0 in every other frame.
int fps(int rate, int flag, int showPointer);

}  // namespace cv
