// The options overlay: the settings panel that slides down over any screen, and its widgets
// (choice buttons, key-binding buttons, volume sliders). Every widget is immediate-mode: one call
// per frame draws it, tests the pointer and edits its setting; nothing is kept between frames.
#pragma once

#include <string>

namespace cv {

// The overlay wanted open (toggled by Tab in the frame service, cleared by "Apply") and its slide
// offset: -300 closed, 20 fully in, in steps of 32.
extern int OptionScreen;
extern int optin;

// Runs once per frame from the frame service, open or not. Returns 0.
int Option();

// A cycling choice over Options[slot]: icon cell icon_base + value with the caption of the value
// to its right, drawn at (x, optin + y). A first text of "AUDIO" offers the audio drivers instead.
// Returns 1 while the pointer is over it.
int OptionButton(int slot, int x, int y, int icon_base, std::string t1, std::string t2,
                 std::string t3, std::string t4, std::string t5, std::string t6);

// The key-binding button of KeyV[index] at the canvas position (x, y), 48 by 48.
void ControlButton(int index, int x, int y);

// A volume slider at the canvas position (x, y); returns the value, changed while dragged.
int OptionSlider(int value, int x, int y, const std::string& label);

}  // namespace cv
