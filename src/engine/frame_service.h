// The frame service fps, which ends every frame of every screen, and the state it keeps.
#pragma once

#include <cstdint>

namespace cv {

extern int32_t LastFrame;
extern int Frametook;
extern int frameavg;
extern int FramesPerSec;
extern int DebugMode;
extern int InGame;
extern int32_t GameStart;
extern int mx, my, wx, wy;
extern int mh1, mh2;
// The collection figure of the debug overlay.
extern int64_t CollectionFigure;

int fps(int rate, int flag, int showPointer);

}  // namespace cv
