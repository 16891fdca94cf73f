// Time stamps: the local date and time as one signed 64-bit count of pseudo-seconds on a calendar
// of 31-day months and 12-month years, and the date and time texts that show a stamp.
//   stamp = ((((year * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60 + second
// A later date gives a larger stamp, which is all the score order needs; a difference of two
// stamps is not an elapsed time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cv {

// The stamp of a date text laid out like "14 Dec 2026" (the empty text: today) at the current
// local time of day, which is taken also when a date is given.
int64_t Timestamp(std::string_view date = "");
// The stamp of a date text and a time text laid out like "09:05:33".
int64_t StampOf(std::string_view date, std::string_view time);

// "hh:mm:ss" of a stamp; whole days are dropped.
std::string StampTime(int64_t stamp);
// "dd-mm-yyyy" of a stamp.
std::string StampDate(int64_t stamp);

// The last n characters of "0..0" followed by the decimal digits of value (a negative value
// keeps its sign and loses leading digits, as the fixed-width fields of these texts do).
std::string PadDigits(int64_t value, size_t n);

}  // namespace cv
