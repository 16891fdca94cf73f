// Calendar and duration helpers beside the time stamps: a duration as "hh:mm:ss" text, the
// weekday and the length of a month of a "dd-mm-yyyy" date text, and the English month names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cv {

// The chosen fields of a duration in milliseconds; a flag counts only when it is 1. A colon
// stands only between two neighbouring fields that are both shown.
std::string MillstoTime(int32_t duration, int seconds, int minutes, int hours);
// 0 for Sunday to 6 for Saturday (Gregorian weekday congruence).
int CalenderDay(std::string_view date);
// 28 to 31; every year divisible by 4 counts as a leap year here.
int CalenderDays(std::string_view date);
// "Jan" (form 0) or "January" (form 1); the empty text outside the table.
std::string MonthName(int month, int form);

}  // namespace cv
