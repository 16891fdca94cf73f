// Joysticks by port: count, names, six axes, the hat and buttons. A port keeps its device for the
// whole run; a device that has gone reads as released (axes 0, hat centred, no button).
#pragma once

#include <string>

namespace cv::plat {

// Binds the ports anew to the devices connected now and returns their number.
int JoyCount();
// Whether the device of the port is still connected.
bool JoyPresent(int port);
std::string JoyName(int port);
// A bit per button present: bit k for button k.
int JoyButtonCaps(int port);
// Axes read from -1 to +1.
float JoyX(int port);
float JoyY(int port);
float JoyZ(int port);
float JoyU(int port);
float JoyV(int port);
float JoyR(int port);
// -1 when centred, else the fraction of a clockwise turn from up (0 up, 0.25 right, 0.5 down...).
float JoyHat(int port);
bool JoyDown(int button, int port);

// Tests: attach an SDL virtual joystick and set its state. Returns its port, -1 on failure.
int AttachVirtualJoystick(int axes, int buttons, int hats);
void SetVirtualJoystickAxis(int port, int axis, float value);
void SetVirtualJoystickButton(int port, int button, bool down);
// hat_sdl is an SDL_HAT_* value: 0 centred, 1 up, 2 right, 4 down, 8 left, or a combination.
void SetVirtualJoystickHat(int port, int hat_sdl);
// Unplugs the virtual stick of one port; the port stays bound to it and reads released.
void DetachVirtualJoystick(int port);
// Unplugs every virtual stick and binds the ports anew to the devices left.
void DetachAllVirtualJoysticks();

// For the input layer's event pump: a device that arrived is opened and kept open; one that left
// is closed.
void OpenJoystickDevice(int device_index);
void CloseJoystickInstance(int instance_id);

}  // namespace cv::plat
