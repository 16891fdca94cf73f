// The display mode in use, the mode list, and the virtual canvas every screen draws on.
#pragma once

#include <array>

namespace cv {

// The virtual canvas, in canvas units, stretched onto the whole display: 1280 by 960 (the first
// start's 800 by 600 window and every display that is neither 16:9 nor 16:10), 1600 by 900 on
// 16:9 displays, 1440 by 900 on 16:10. Set with each display mode, before the game's load runs.
extern int VScrw, VScrh;
extern int MyScrw, MyScrh;  // the display mode in use, in pixels
extern std::array<int, 2500> ResolutionW, ResolutionH;
extern int MostResses;
extern int FirstRun;

inline constexpr const char* kCrashMarkerName = "crash.dat";

// Opens the display mode that the settings ask for and loads every asset again.
int ChangeRes();
// True while ChangeRes runs (its engine test runs whole frames, so screens can see this).
bool DisplayModeChanging();

}  // namespace cv
