// The title screen: the program's main loop.
#pragma once

#include <cstdint>

namespace cv {

// Waits for the start mark, then runs the title screen until the player quits it with Escape.
// Alt+F4 and a window-close request end the program inside a frame instead.
void RunTitleScreen(int32_t start_mark);

}  // namespace cv
