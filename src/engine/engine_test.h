// The engine test: how many sprites this machine draws in a frame at the aimed rate, and the
// draw budgets that follow from it.
#pragma once

namespace cv {

// The frame rate aimed at: 60, or 30 in slow-system mode.
extern int UseFPS;

// The engine test, run by the engine after every opening of a display mode: draws test sprites
// at the given scale for a moment (whole frames, through fps), sets the draw budgets DrawMax
// (engine/drawing.h) and UseFPS from how many this machine drew at aim frames a second, switches
// slow-system mode on when too few, clears DebugMode and logs the results. Returns 0.
int AimFor(int aim, int scale);

}  // namespace cv
