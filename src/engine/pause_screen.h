// The pause screen and screenshots, started from the frame service's hot keys.
#pragma once

#include <string>

namespace cv {

// Runs the pause screen; 1 to continue, 99 to quit.
int PauseMe();
int SaveScreenshot();
// The text without the characters that file names must not hold.
std::string SFW(const std::string& text);

}  // namespace cv
