// The parts of the overlay's body that follow "Apply", each in its own file, called by Option in
// this order within one frame.
#pragma once

namespace cv {

void KeyBindingGrid();
void AudioColumn();
void JoystickList();

}  // namespace cv
