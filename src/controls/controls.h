// One code space for keyboard keys and joystick parts, the binding table for four players,
// and the joystick tables that start-up fills.
#pragma once

#include <array>
#include <string>

namespace cv {

// Control slots of one player; the binding of slot s for player p is KeyV[(p - 1) * 20 + s].
inline constexpr int SlotUp = 0;
inline constexpr int SlotLeft = 3;
inline constexpr int SlotRight = 5;
inline constexpr int SlotDown = 8;
inline constexpr int SlotButton1 = 10;
inline constexpr int SlotButton2 = 11;
inline constexpr int SlotButton3 = 12;
inline constexpr int SlotButton4 = 13;

extern std::array<int, 101> KeyV;

// Joystick tables by stick 1 to 4 (element 0 unused).
extern int StickCount;
extern std::array<std::string, 5> Stick;
extern std::array<int, 5> StickBut;
extern std::array<float, 5> StickX, StickY, StickZ, StickU, StickV, StickR;
extern std::array<int, 5> StickHat;
extern std::array<int, 5> StickOn;

// Stores the default bindings: player 1 on the arrow keys and Z, X, C, V.
void SetDefaultBindings();
// Detects up to four joysticks and samples their rest values.
void DetectJoysticks();

}  // namespace cv

namespace cv {

// The control held now, as a control code: a keyboard key 1 to 255 (none while F11 or F12 is
// held, so hot keys are never picked up); 0 when nothing is held.
int GetKey();

}  // namespace cv
