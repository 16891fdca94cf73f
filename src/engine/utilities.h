// The shared toolbox: field texts, clamps, mouse rectangle tests, hexadecimal digits, the
// millisecond clock, thousands separators, a step on a circular scale, shuffling, key=value halves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cv {

// The missing-field mark.
inline constexpr std::string_view kMissingField = "-+-";

// Field n (from 1) of the trimmed text cut at separator. With spaces = 1 the spaces before a later
// separator cut fields too. A text with no separator is its own field 1 and 2; a field past the
// last is kMissingField; n below 1 counts as 1.
std::string SplitText(std::string_view text, std::string_view separator, int n, int spaces = 0);
// Removes the characters with codes 0 to 32 from both ends.
std::string Trim(std::string_view text);
// The text with a to z made capitals.
std::string Upper(std::string_view text);

// The value of hexadecimal digits 0-9 and capital A-F (any other character counts as 0), in 32
// bits that wrap.
int32_t Hex2Int(std::string_view text);
// value held to lo..hi.
int32_t Limit(int32_t value, int32_t lo, int32_t hi);
float LimitF(float value, float lo, float hi);
// 1 when the pointer as the last fps took it (mx, my; for MouseWasin the frame before, wx, wy)
// lies strictly inside the rectangle at (x, y) of size w by h, in canvas units; else 0.
int Mousein(int x, int y, int w, int h);
int MouseWasin(int x, int y, int w, int h);
// The clock in milliseconds (the platform's, which tests replace).
int32_t MMillisecs();
// Sums and differences of clock readings, taken in 32 bits that wrap: the clock itself wraps.
int32_t ClockPlus(int32_t clock, int32_t ms);
int32_t ClockSince(int32_t now, int32_t then);
// prefix, then value with a comma between each three of its digits.
std::string MoneyDisplay(int32_t value, std::string_view prefix);
// The step from `from` to `to` on the circular scale lo..hi (a compass, say), the shorter way
// round.
int WhichWayDoIGo(float from, float to, int lo, int hi);
// The text's characters shuffled with the shared random sequence.
std::string ShuffleString(std::string_view text);
std::string IniLeft(std::string_view line);
std::string IniRight(std::string_view line);

// The game number in three digits, leading zeros added ("027"), and the game folder "027/".
std::string GameNumberText();
std::string GameFolderName();

}  // namespace cv
