// Start and end of the platform layer, and the one way the program ends.
#pragma once

#include <functional>
#include <string>

namespace cv::plat {

// Starts SDL's video, event and joystick modules. Safe to call again.
bool Init();
// Why Init found no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY set, or SDL fell
// back to the offscreen or dummy driver, which show nothing, without SDL_VIDEODRIVER naming it);
// empty when there is one.
std::string NoDisplayReason();
// Closes the display, the audio device and SDL.
void Shutdown();

// Ends the process with the exit code. Tests install a handler that unwinds instead, so the real
// screen loops can be driven up to and through their exit.
[[noreturn]] void EndProcess(int code);
void SetEndProcessHandler(std::function<void(int)> handler);

// Lets SIGTERM (logout, shutdown, kill), SIGHUP (the terminal closed) and SIGINT (Ctrl+C) ask the
// program to quit, so that it saves on its way out. Only a second SIGINT (Ctrl+C pressed again)
// ends the process at once; any other signal after the first repeats the request, so a burst never
// cuts the save short. A signal ignored when the program started (nohup) stays ignored. Called once by the program itself, never by tests, whose runner's signals must still
// end them.
void InstallStopSignals();
// True once a stop signal has come; it stays true, since the way out it asked for is under way.
bool StopSignalled();

}  // namespace cv::plat
