// Time stamps: reading the platform's date and time texts into a stamp and writing it back out.
// Every step is 64-bit: a present-day stamp is about 6.5e10.
#include "scores/time_stamps.h"

#include <array>

#include "engine/utilities.h"
#include "platform/clock.h"
#include "platform/number_text.h"
#include "scores/decimal_text.h"

namespace cv {

namespace {

// Characters at a 1-based position; shorter or empty past the end of the text.
std::string_view Mid(std::string_view text, size_t pos, size_t length) {
  if (pos < 1 || pos > text.size()) return {};
  return text.substr(pos - 1, length);
}

int64_t FieldValue(std::string_view text, size_t pos, size_t length) {
  return plat::AbsSaturated(DecimalValue(Mid(text, pos, length)));
}

int64_t MonthOf(std::string_view upper_date) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string_view name = Mid(upper_date, 4, 3);
  for (size_t m = 0; m < kMonths.size(); ++m) {
    if (name == kMonths[m]) return static_cast<int64_t>(m) + 1;
  }
  return 0;
}

}  // namespace

std::string PadDigits(int64_t value, size_t n) {
  const std::string padded = std::string(n, '0') + std::to_string(value);
  return padded.substr(padded.size() - n);
}

int64_t StampOf(std::string_view date, std::string_view time) {
  const std::string d = Upper(date);
  const int64_t day = FieldValue(d, 1, 2);
  const int64_t month = MonthOf(d);
  const int64_t year = FieldValue(d, 8, 4);
  const int64_t hour = FieldValue(time, 1, 2);
  const int64_t minute = FieldValue(time, 4, 2);
  const int64_t second = FieldValue(time, 7, 2);
  return ((((year * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60 + second;
}

int64_t Timestamp(std::string_view date) {
  if (!date.empty()) return StampOf(date, plat::CurrentTime());
  // Date and time are two reads of the clock: one that straddles midnight would pair today's
  // date with the old day's time, or the reverse, and put the stamp a day off. Read again then.
  std::string today;
  std::string now;
  do {
    today = plat::CurrentDate();
    now = plat::CurrentTime();
  } while (plat::CurrentDate() != today);
  return StampOf(today, now);
}

std::string StampTime(int64_t stamp) {
  const int64_t second = stamp % 60;
  const int64_t minute = (stamp / 60) % 60;
  const int64_t hour = (stamp / 3600) % 24;
  return PadDigits(hour, 2) + ":" + PadDigits(minute, 2) + ":" + PadDigits(second, 2);
}

std::string StampDate(int64_t stamp) {
  const int64_t days = stamp / 86400;
  const int64_t day = ((days - 1) % 31) + 1;
  const int64_t months = (days - 1) / 31;
  const int64_t month = ((months - 1) % 12) + 1;
  const int64_t year = (months - 1) / 12;
  return PadDigits(day, 2) + "-" + PadDigits(month, 2) + "-" + PadDigits(year, 4);
}

}  // namespace cv
