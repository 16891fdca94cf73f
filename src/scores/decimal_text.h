// The plain decimal reading that the time stamps, the calendar helpers and the scrambler's
// checksum fields use: leading white space, an optional sign, then decimal digits up to the first
// other character; no digits give 0. Unlike the settings' reading it knows no "$" or "%" prefix.
// The fields it reads are a few characters long; longer runs of digits saturate.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace cv {

inline int32_t DecimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace cv
