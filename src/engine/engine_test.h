// The engine test: how many sprites this machine draws in a frame at the aimed rate, and the
// draw budgets that follow from it.
#pragma once

namespace cv {

// The frame rate aimed at: 60, or 30 in slow-system mode.
extern int UseFPS;

int AimFor(int aim, int scale);

}  // namespace cv
