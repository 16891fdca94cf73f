// Whole-number readings of texts, saturating at the ends of the range.
#include "platform/number_text.h"

#include <limits>

namespace cv::plat {

namespace {

// Gives -1 for a character that is no digit in this base, which ends the reading: 'a' is 10,
// accepted in base 16 but refused in base 10.
int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && v < base ? v : -1;
}

template <typename T>
T ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'
                             || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  // The prefix is looked for after the sign, so "-$1F" reads as -31, while "$-1F" stops at the
  // minus and gives 0.
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  // Accumulate the magnitude as unsigned and saturate at the signed limits.
  using U = std::make_unsigned_t<T>;
  // The negative side reaches one further: 2147483648 against 2147483647 in 32 bits.
  const U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1
                           : static_cast<U>(std::numeric_limits<T>::max());
  U value = 0;
  bool saturated = false;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) break;
    if (saturated) continue;
    // Tests value * base + d > limit without computing it, as the product could wrap. For
    // "2147483648" in 32 bits, 214748364 exceeds (2147483647 - 8) / 10 = 214748363, so it
    // saturates.
    if (value > (limit - static_cast<U>(d)) / static_cast<U>(base)) {
      value = limit;
      saturated = true;
    } else {
      value = value * static_cast<U>(base) + static_cast<U>(d);
    }
  }
  // A magnitude equal to limit, reached exactly or by saturating, has no positive counterpart in T
  // to negate, so the minimum is returned directly.
  if (negative) return value == limit ? std::numeric_limits<T>::min() : -static_cast<T>(value);
  return static_cast<T>(value);
}

}  // namespace

int32_t TextToInt(std::string_view text) { return ReadNumber<int32_t>(text); }

int64_t TextToLong(std::string_view text) { return ReadNumber<int64_t>(text); }

int32_t AbsSaturated(int32_t v) {
  // Negating the minimum would overflow, which is undefined for signed integers.
  if (v == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
  return v < 0 ? -v : v;
}

int64_t AbsSaturated(int64_t v) {
  if (v == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return v < 0 ? -v : v;
}

}  // namespace cv::plat
