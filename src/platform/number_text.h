// The whole-number reading of a text, the way settings and record fields are read.
#pragma once

#include <cstdint>
#include <string_view>

namespace cv::plat {

// Skips leading white space, takes an optional sign, then decimal digits up to the first other
// character; "$" introduces hexadecimal and "%" binary digits. 0 when no digit follows.
// Values beyond the 32-bit range saturate instead of wrapping.
int32_t TextToInt(std::string_view text);
// The same reading in 64 bits, for score values and time stamps.
int64_t TextToLong(std::string_view text);

// The absolute value, saturated: the most negative number gives the most positive one.
int32_t AbsSaturated(int32_t v);
int64_t AbsSaturated(int64_t v);

}  // namespace cv::plat
