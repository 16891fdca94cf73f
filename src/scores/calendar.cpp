// Calendar and duration helpers. Their fields come from fixed text positions with a plain
// whole-number reading, so short or odd texts read as 0 instead of failing.
#include "scores/calendar.h"

#include <array>

#include "scores/decimal_text.h"
#include "scores/time_stamps.h"

namespace cv {

namespace {

// pos counts from 1. A start past the end reads as 0, which also keeps substr from throwing; a
// field cut short by the end is read from the characters left.
int32_t FieldAt(std::string_view text, size_t pos, size_t length) {
  if (pos < 1 || pos > text.size()) return 0;
  return DecimalValue(text.substr(pos - 1, length));
}

int32_t FloorDiv(int32_t a, int32_t b) {
  const int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::string MillstoTime(int32_t duration, int seconds, int minutes, int hours) {
  // The text grows from the right, and t is divided down even past hidden fields: 3725000 ms gives
  // "05", then "02:05", then "01:02:05".
  int32_t t = duration / 1000;
  std::string text;
  if (seconds == 1) text = PadDigits(t % 60, 2);
  t /= 60;
  if (seconds == 1 && minutes == 1) text = ":" + text;
  if (minutes == 1) text = PadDigits(t % 60, 2) + text;
  t /= 60;
  if (minutes == 1 && hours == 1) text = ":" + text;
  // Hours wrap at 24, so 25 hours show as 01.
  if (hours == 1) text = PadDigits(t % 24, 2) + text;
  return text;
}

int CalenderDay(std::string_view date) {
  const int32_t day = FieldAt(date, 1, 2);
  const int32_t month = FieldAt(date, 4, 2);
  int32_t year = FieldAt(date, 7, 4);
  int32_t m = month - 2;
  // The year is counted from March, so January and February become months 11 and 12 of the year
  // before.
  if (m < 1) {
    m += 12;
    --year;
  }
  const int32_t y = year % 100;
  const int32_t c = year / 100;
  // For "01-03-2000", m is 1, y 0 and c 20: 1 + 2 + 0 + 0 + 5 - 40 = -32.
  const int32_t w = day + FloorDiv(13 * m - 1, 5) + y + y / 4 + c / 4 - 2 * c;
  const int32_t r = w % 7;
  // The remainder takes the sign of w: -32 % 7 is -4, raised to 3, Wednesday.
  return r < 0 ? r + 7 : r;
}

int CalenderDays(std::string_view date) {
  const int32_t month = FieldAt(date, 4, 2);
  const int32_t year = FieldAt(date, 7, 4);
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  if (month == 2) return year % 4 == 0 ? 29 : 28;
  // An unreadable month, read as 0, also ends here.
  return 31;
}

std::string MonthName(int month, int form) {
  static constexpr std::array<const char*, 12> kShort = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static constexpr std::array<const char*, 12> kLong = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  if (month < 1 || month > 12) return "";
  if (form == 0) return kShort[static_cast<size_t>(month - 1)];
  if (form == 1) return kLong[static_cast<size_t>(month - 1)];
  return "";
}

}  // namespace cv
