// Start and end of the platform layer, and the one way the program ends.
#pragma once

#include <functional>

namespace cv::plat {

// Starts SDL's video, event and joystick modules. Safe to call again.
bool Init();
// Closes the display, the audio device and SDL.
void Shutdown();

// Ends the process with the exit code. Tests install a handler that unwinds instead, so the real
// screen loops can be driven up to and through their exit.
[[noreturn]] void EndProcess(int code);
void SetEndProcessHandler(std::function<void(int)> handler);

}  // namespace cv::plat
