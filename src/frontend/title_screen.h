// The title screen: the program's main loop.
#pragma once

#include <cstdint>

namespace cv {

// Runs the title screen from the start mark until the player quits it.
void RunTitleScreen(int32_t start_mark);

}  // namespace cv
