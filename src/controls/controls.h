// One code space for keyboard keys and joystick parts, the binding table for four players,
// the joystick tables that start-up fills, polling, pick-up and names of controls, one-line text
// editing and the name prompt.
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

// 1 while the control of that code is held now: a keyboard key 10 to 254 by its Windows
// virtual-key number (platform/key_codes.h), or a part of an enabled joystick (codes 300 to 499).
// A tap shorter than a frame reads as held in the frame after it. Every other code is never held.
int key(int code);
// key() of the binding of a player's (1 to 4) control slot (0 to 19); 0 outside those ranges.
// The way a game reads its controls, which the player may rebind in the options overlay: player
// 1's default slots are the arrow keys and Z, X, C, V (SlotButton1, the start button, is Z).
int PlayKey(int slot, int player);

// The first control held now, as a control code: the lowest keyboard key 1 to 255, else the
// first axis side, hat direction or button 0 to 18 of the enabled sticks in order; 0 when
// nothing is held and whenever F11 or F12 is held, so the hot keys are never picked up.
int GetKey();
// GetKey's joystick part alone, with no regard to F11 and F12: the first axis side, hat direction
// or button held on the enabled sticks, 0 when none is.
int GetStickKey();
// The short name a screen shows for a control code; never empty. Joystick names do not say
// which stick they belong to.
std::string KeyName(int code);

// One frame of one-line editing: appends at most one typed character above code 31, then removes
// the last character when Backspace was hit or auto-repeated since the previous look.
std::string Inputter(const std::string& text);
// The name prompt after a game: edits MyName frame by frame until Enter, a left click or Escape.
// Returns 0.
int GetPlayerName();

}  // namespace cv
