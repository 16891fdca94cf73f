// The display mode in use, the mode list, and the virtual canvas every screen draws on.
#pragma once

#include <array>

namespace cv {

extern int VScrw, VScrh;  // the virtual canvas, in canvas units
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
