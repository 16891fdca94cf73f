// Polled input: keys in Windows virtual-key numbering, typed characters, the mouse, and the
// window-close request. The layer keeps its own state from SDL's events, so tests can set it.
#pragma once

#include <utility>
#include <vector>

namespace cv::plat {

// Takes the pending system events into the layer's state. Every key-down and mouse-down test
// does this first, so a loop that only polls still sees keys being released.
void PollSystem();

// Down now, or pressed since the end of the previous frame (a tap between two polls).
bool KeyDown(int vk);
// Presses of the key since it was last taken; taking it resets the count. Auto-repeats are no
// presses.
int KeyHit(int vk);
// Presses and auto-repeats of the key since it was last taken, for text entry, where a held key
// acts again at every repeat; taking it resets both counts (KeyHit does too).
int KeyHitOrRepeat(int vk);
// Mouse buttons 1 (left), 2 (right), 3 (middle): down now, or clicked before the last sample of
// the pointer and not yet seen by a frame (see EndMouseFrame).
bool MouseDown(int button);
int MouseHit(int button);
// The next typed character, 0 when none waits. Backspace arrives as 8 and Enter as 13;
// function and cursor keys do not arrive.
int GetChar();
// Clears key states, hit counts (the mouse buttons' too) and typed characters. A key still held
// then reads as up, and its repeats neither count nor type, until it has been released once.
void FlushKeys();
// Ends one frame of key polling: a key press stays held for the polls of the frame after the one
// it came in, and no longer.
void EndInputFrame();
// Marks the frame's sample of the pointer position: a click already up again holds for the polls
// between the sample that follows it and the next one, so it is seen with the position it was
// made at. Outside frames (no sample for a while) it holds at once.
void EndMouseFrame();

// The mouse on the virtual canvas, and in window pixels.
float VirtualMouseX();
float VirtualMouseY();
int MouseX();
int MouseY();
// Moves the pointer to a point of the virtual canvas.
void MoveVirtualMouse(float x, float y);

// A close request of the window or the system; reading it resets it.
bool CloseRequested();

// Test injection: the same state changes that SDL's events make.
void InjectKey(int vk, bool down);
// An auto-repeat of a held key, as the system sends while a key stays down.
void InjectKeyRepeat(int vk);
void InjectMouseButton(int button, bool down);
void InjectMouseMove(int window_x, int window_y);
void InjectChar(int code);
void InjectCloseRequest();

// The Windows virtual-key code of an SDL scancode by its place on a UK keyboard, 0 when it has none
// (exposed for tests).
int VirtualKeyOfScancode(int scancode);
// The code a key arrives as: the letter or digit its layout prints (SDL's keycode), else its
// place's code; a letter's place whose key prints none goes by the punctuation it types. A key
// whose code another key of the layout has takes one that no key of the layout gives.
int VirtualKeyOfKey(int scancode, int keycode);
// What the player's layout prints, unshifted, on the key that arrives as vk: a Unicode character,
// upper case where Latin-1 has one (186 is Ö on a German keyboard). 0 when that key prints
// nothing, or vk is a key of the same place on every layout; kNoKeyGivesIt when vk is a letter,
// digit or punctuation code that no key of the layout gives.
inline constexpr int kNoKeyGivesIt = -1;
int PrintedOnKey(int vk);
// Tests set a layout: the keycode of each scancode listed (pairs of scancode and keycode) in place
// of the system's; an empty list restores the system's.
void SetKeyLayoutForTesting(std::vector<std::pair<int, int>> keys);

}  // namespace cv::plat
