// The keys the program names, by their Windows virtual-key numbers: the input layer's numbering,
// and the keyboard's control codes 1 to 255 (key and KeyV, controls/controls.h). A letter or digit
// is its upper-case character ('Z' is 90, '1' is 49), and follows the keyboard's layout (the key
// that prints Z); F1 to F12 are 112 to 123. The frame service keeps Tab (the options overlay),
// F11 (a screenshot), F12 (the debug overlay) and, in play, Escape (the pause screen) for itself.
#pragma once

namespace cv::plat {

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF2 = 113;
inline constexpr int kKeyF3 = 114;
inline constexpr int kKeyF4 = 115;
inline constexpr int kKeyF11 = 122;
inline constexpr int kKeyF12 = 123;
// Shift, Control and Alt arrive by side only; the side-less codes 16 to 18 are never held.
inline constexpr int kKeyLeftShift = 160;
inline constexpr int kKeyRightShift = 161;
inline constexpr int kKeyLeftControl = 162;
inline constexpr int kKeyRightControl = 163;
inline constexpr int kKeyLeftAlt = 164;
inline constexpr int kKeyRightAlt = 165;

}  // namespace cv::plat
