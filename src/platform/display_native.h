// The SDL window behind the display, for the other platform modules only.
#pragma once

struct SDL_Window;

namespace cv::plat {

// The one window of the run, or nullptr before the first display opens.
SDL_Window* NativeWindow();
// The window's size changed (a size event came): the next present takes its drawable size again.
void NoteWindowSizeChanged();

// Watches the window's connection to its display (display_loss.cpp): from then on a loss of it is
// reported to the handler of SetDisplayLostHandler.
void WatchForDisplayLoss(SDL_Window* window);
// For a quit event: true (and the loss reported) when it came because the display went away.
bool QuitMeansDisplayLost();
// Reports, on the program's own thread, a loss that another thread found.
void LookForDisplayLoss();
// At the end of the process: a loss found while it ends is no longer reported.
void StopWatchingForDisplayLoss();

}  // namespace cv::plat
