// The spare text codecs. Positions below count from 1, as the packed form's rules do.
#include "scores/text_codecs.h"

#include <cstddef>

namespace cv {

namespace {

size_t Code(char c) { return static_cast<unsigned char>(c); }

// The XOR step at position n of t (length l): the partner is chosen by the character two places
// on, and is never the character itself.
void XorStep(std::string& t, size_t n) {
  const size_t l = t.size();
  size_t b = Code(t[(n + 1) % l]);
  if ((n + b) % l + 1 == n) ++b;
  const size_t partner = (n + b) % l + 1;
  t[n - 1] = static_cast<char>(Code(t[n - 1]) ^ Code(t[partner - 1]));
}

constexpr int kMaxRun = 52;
constexpr int kPairsPerGroup = 10;

char CountLetter(int run) { return static_cast<char>(run <= 26 ? 64 + run : 70 + run); }

}  // namespace

std::string XorEncrypt(std::string_view text) {
  std::string t(text);
  for (size_t n = 1; n <= t.size(); ++n) XorStep(t, n);
  return t;
}

std::string XorDecrypt(std::string_view text) {
  std::string t(text);
  for (size_t n = t.size(); n >= 1; --n) XorStep(t, n);
  return t;
}

std::string VXLrunch(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  char run_char = text[0];
  int run = 1;
  int pairs = 0;
  auto write_pair = [&](bool count_it) {
    out += CountLetter(run);
    out += run_char;
    if (count_it && ++pairs == kPairsPerGroup) {
      out += ' ';
      pairs = 0;
    }
  };
  for (size_t i = 1; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == run_char && run < kMaxRun) {
      ++run;
      continue;
    }
    write_pair(true);
    run_char = ch;
    run = 1;
  }
  write_pair(false);
  return out;
}

std::string VuXLrunch(std::string_view text) {
  std::string out;
  const size_t l = text.size();
  size_t n = 1;
  do {
    const int c = n <= l ? static_cast<int>(Code(text[n - 1])) : -1;
    if (c >= 65 && c <= 122) {
      const int count = c <= 90 ? c - 64 : c - 70;
      ++n;
      if (n <= l) out.append(static_cast<size_t>(count), text[n - 1]);
    }
    ++n;
  } while (n < l);
  return out;
}

}  // namespace cv
