// The SDL window behind the display, for the other platform modules only.
#pragma once

struct SDL_Window;

namespace cv::plat {

// The one window of the run, or nullptr before the first display opens.
SDL_Window* NativeWindow();
// The window's size changed (a size event came): the next present takes its drawable size again.
void NoteWindowSizeChanged();

// A rectangle of the screen, in pixels.
struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
};
// The monitor the window is on as its display server has it now, which SDL does not follow after
// its start, and where the window itself lies (desktop_screen.cpp): false where the server cannot
// say (no X11).
bool WindowMonitor(SDL_Window* window, MonitorArea& monitor, MonitorArea* window_area = nullptr);
// The size of the whole screen the window is on, all its monitors together: one question to the
// server, cheap enough to ask a few times a second.
bool ScreenSize(SDL_Window* window, int& width, int& height);
// Asks the display server to lay the window over the area.
void CoverArea(SDL_Window* window, const MonitorArea& area);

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
