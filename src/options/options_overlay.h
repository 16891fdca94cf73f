// The options overlay: the settings panel that slides down over any screen.
#pragma once

namespace cv {

// The overlay wanted open (toggled by Tab in the frame service) and its slide offset:
// -300 closed, 20 fully in.
extern int OptionScreen;
extern int optin;

// Runs once per frame from the frame service, open or not.
int Option();

}  // namespace cv
