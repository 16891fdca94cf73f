// Display modes, the one window with its OpenGL context, presenting frames, and the test hooks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cv::plat {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int depth = 0;
  int refresh = 0;
};

// The modes the display offers, in the platform's order.
int CountDisplayModes();
DisplayMode GetDisplayMode(int index);
// Whether a full-screen mode of that size and depth exists at any refresh rate.
bool FullscreenModeExists(int width, int height, int depth);
// Tests replace the display's list with their own (an empty list restores the real one).
void SetDisplayModesForTesting(std::vector<DisplayMode> modes);

// The application title, shown as the window title.
void SetAppTitle(const std::string& title);

// Opens the display: a window when depth is 0, else full screen. The window and its GL context
// live for the whole run; opening again only changes size and full-screen state.
bool OpenDisplay(int width, int height, int depth, int refresh);
// Hides the window; the context stays, so handles stay valid.
void CloseDisplay();
bool DisplayOpen();
int DisplayWidth();
int DisplayHeight();
bool DisplayFullscreen();

// The display going away under the program (its X server ended, its Wayland compositor went): the
// handler runs once, on the program's own thread, inside whatever call found the loss, and is meant
// to end the program there; it may return only where the program is ending already. From then on
// the display layer draws, presents and reads nothing: the display counts as closed.
void SetDisplayLostHandler(std::function<void()> handler);
bool DisplayLost();
// What a loss does, without a display server to lose (true); false forgets it again.
void SetDisplayLostForTesting(bool lost);

// Presents the back buffer: at once, or with the default synchronisation. When the window's
// drawable changed size since the last present (the desktop's mode changed under a full-screen
// window, a monitor was plugged in), the canvas is stretched over its new size from the next frame
// on, and the handler of SetDisplayResizedHandler is told the size in pixels. The display's own
// size (DisplayWidth, DisplayHeight) stays the one it was opened at.
void Present(bool wait_for_vblank);
void SetDisplayResizedHandler(std::function<void(int, int)> handler);
// The size in pixels of the frame being drawn, what the screen shows of the program: the window's
// drawable as the last present found it. Grabs of the whole picture take this size.
int FrameWidth();
int FrameHeight();

// Full screen at the size the desktop shows switches no mode, so it leaves the desktop's mode as
// the desktop chooses; a size the desktop does not show is a real mode switch. When the desktop
// changes its mode under the program (its settings, another program, a monitor plugged in), found
// at a present from the window's new size or from the monitor itself (a session without a window
// manager, where nothing resizes the window, which is then laid over the monitor), that mode is
// the desktop's: a switched full screen is no longer given back to the old mode at a focus loss,
// and the handler is told the mode's size.
void SetDesktopModeChangedHandler(std::function<void(int, int)> handler);

void ShowPointer();
void HidePointer();

// Called at every present, after the frame is complete and before it is shown: tests feed the
// next frame's input and read the last frame's draw log and pixels here.
void SetPresentHook(std::function<void()> hook);
// Called at every present once it is over: the frame swapped in and the wait for the frame before
// it done, the draw log restarted. Tests read the heap here, between frames, where nothing of the
// frame being presented is still being built.
void SetPresentedHook(std::function<void()> hook);
// Frames presented since the start of the run.
long PresentCount();
// Frames swapped onto the screen since the start of the run: a present that repeats the picture on
// screen swaps nothing.
long SwapCount();

}  // namespace cv::plat
