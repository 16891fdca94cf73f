// The SDL window behind the display, for the other platform modules only.
#pragma once

struct SDL_Window;

namespace cv::plat {

// The one window of the run, or nullptr before the first display opens.
SDL_Window* NativeWindow();

}  // namespace cv::plat
