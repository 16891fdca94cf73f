// The shared toolbox. Stateless: the mouse tests read the frame service's mouse state.
#include "engine/utilities.h"

#include <cmath>
#include <vector>

#include "engine/frame_service.h"
#include "engine/game_identity.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace cv {

namespace {

// The cast matters where char is signed: bytes from 128 up, as in UTF-8 letters, would be negative
// there and be trimmed as if they were blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string SplitText(std::string_view text, std::string_view separator, int n, int spaces) {
  const std::string trimmed = Trim(text);
  const std::string_view t = trimmed;

  // Cut points: each separator found left to right, and with spaces = 1 the spaces that lie
  // before a following separator (a field that no separator follows keeps its spaces).
  std::vector<std::pair<size_t, size_t>> cuts;  // begin, length
  size_t separators = 0;
  // An empty separator would be found at pos again and again without moving on, so it makes no
  // cuts at all.
  if (!separator.empty()) {
    size_t pos = 0;
    while (true) {
      const size_t found = t.find(separator, pos);
      if (spaces == 1) {
        // Once no separator follows, the limit equals pos and the loop below adds nothing, which
        // is how the last field keeps its spaces.
        const size_t limit = found == std::string_view::npos ? pos : found;
        for (size_t i = pos; i < limit; ++i) {
          if (t[i] == ' ') cuts.emplace_back(i, 1);
        }
      }
      if (found == std::string_view::npos) break;
      cuts.emplace_back(found, separator.size());
      ++separators;
      pos = found + separator.size();
    }
  }

  if (n <= 1) n = 1;
  if (separators == 0 && n <= 2) return trimmed;
  // A text with k cuts has k + 1 fields: "a=b" has one cut, so field 2 runs to the end of the text
  // and field 3 is missing.
  if (static_cast<size_t>(n) > cuts.size() + 1) return std::string(kMissingField);

  // Field n lies between cuts n - 1 and n. For "a=b=c" and n = 2 the cuts are at 1 and 3, so begin
  // is 2, end is 3 and the field is "b".
  const size_t begin = n == 1 ? 0 : cuts[n - 2].first + cuts[n - 2].second;
  const size_t end = static_cast<size_t>(n) <= cuts.size() ? cuts[n - 1].first : t.size();
  return std::string(t.substr(begin, end - begin));
}

int32_t Hex2Int(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) {
    uint32_t digit = 0;
    if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    // Unknown characters still take up a place: "1G2" gives 0x102, or 258. Of a longer text only
    // the last eight characters count, as earlier bits are shifted out.
    value = (value << 4) + digit;
  }
  return static_cast<int32_t>(value);
}

int32_t Limit(int32_t value, int32_t lo, int32_t hi) {
  if (value > hi) value = hi;
  // Tested last, so lo wins if the bounds are crossed: Limit(5, 10, 3) gives 10.
  if (value < lo) value = lo;
  return value;
}

float LimitF(float value, float lo, float hi) {
  // A NaN fails both comparisons below and would come back unclamped.
  if (std::isnan(value)) return lo;
  if (value > hi) value = hi;
  if (value < lo) value = lo;
  return value;
}

int Mousein(int x, int y, int w, int h) {
  return (mx > x && my > y && mx < x + w && my < y + h) ? 1 : 0;
}

int MouseWasin(int x, int y, int w, int h) {
  return (wx > x && wy > y && wx < x + w && wy < y + h) ? 1 : 0;
}

int32_t MMillisecs() { return plat::Millisecs(); }

int32_t ClockPlus(int32_t clock, int32_t ms) {
  // Signed overflow is undefined, so the sum is taken unsigned, where it wraps.
  return static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(ms));
}

int32_t ClockSince(int32_t now, int32_t then) {
  // Right across the wrap while the readings lie less than 2^31 ms apart: -2147483648 since
  // 2147483647 is 1.
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

std::string MoneyDisplay(int32_t value, std::string_view prefix) {
  // Separators go between digits only: a minus sign never gets one after it.
  std::string digits = std::to_string(value);
  std::string sign;
  // The sign is taken off the text, not by negating the value, which would overflow for the lowest
  // int32_t.
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  std::string result;
  int count = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    result.insert(result.begin(), digits[i]);
    // The test on i keeps a comma from leading the number: 123456 becomes "123,456".
    if (++count == 3 && i > 0) {
      result.insert(result.begin(), ',');
      count = 0;
    }
  }
  return std::string(prefix) + sign + result;
}

int WhichWayDoIGo(float from, float to, int lo, int hi) {
  const float r = static_cast<float>(hi - lo + 1);
  from = std::fmod(from, r);
  // fmod keeps the sign of its first argument, so a negative remainder is lifted by one turn: on
  // 0..359, -10 becomes 350.
  if (from < 0) from += r;
  to = std::fmod(to, r);
  if (to < 0) to += r;
  float d = std::fmod(to - from, r);
  if (d < 0) d += r;
  d += static_cast<float>(lo);
  const int m = lo + (hi - lo) / 2;
  if (d <= static_cast<float>(m)) return static_cast<int>(d);
  return static_cast<int>(d - static_cast<float>(hi));
}

std::string ShuffleString(std::string_view text) {
  std::string s(text);
  const int length = static_cast<int>(s.size());
  for (int i = 1; i <= length; ++i) {
    const int j = plat::Rand(1, length);
    std::swap(s[i - 1], s[j - 1]);
  }
  return s;
}

std::string IniLeft(std::string_view line) { return Upper(Trim(SplitText(line, "=", 1, 0))); }

// Only the text up to a second "=" is returned, so "a=b=c" gives "b"; a line without "=" comes
// back whole, from IniLeft too.
std::string IniRight(std::string_view line) { return Trim(SplitText(line, "=", 2, 0)); }

std::string GameNumberText() {
  // For 27 the padded text is "00027", whose last three characters are "027".
  const std::string padded = "000" + std::to_string(GameWeek);
  return padded.substr(padded.size() - 3);
}

std::string GameFolderName() { return GameNumberText() + "/"; }

}  // namespace cv
