// The text scrambler and its derived key. Texts are byte strings, so every character code is
// 0 to 255 and the hexadecimal output keeps whole characters. Every step is deterministic: the
// score files of earlier runs must read back under the same build settings.
#include "scores/scrambler.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/game_identity.h"
#include "engine/utilities.h"
#include "scores/decimal_text.h"

namespace cv {

std::string GameUniqueKey;

namespace {

// An input of the derived key and of nothing else (a build setting, never shown or logged).
constexpr std::string_view GameKey = config::kGameKey;

uint32_t Code(char c) { return static_cast<unsigned char>(c); }

// Sum over i of code(i) * (i * multiplier), modulo the checksum modulus, computed as
// multiplier * (sum of code(i) * i) modulo the modulus: the same value, but the terms are
// independent (no running remainder per character) and, with the positions reduced below the
// modulus and the sum reduced block by block, nothing overflows however long the text is.
int32_t Checksum(std::string_view text) {
  constexpr uint64_t kModulus = static_cast<uint64_t>(config::kChecksumModulus);
  constexpr uint64_t kMultiplier = static_cast<uint64_t>(config::kChecksumMultiplier) % kModulus;
  // Each term is below 2^8 * 2^20, so a block of 2^24 terms stays below 2^52.
  constexpr size_t kBlock = size_t{1} << 24;
  uint64_t sum = 0;
  size_t i = 0;
  while (i < text.size()) {
    const uint64_t first_weight = static_cast<uint64_t>(i + 1) % kModulus;
    const size_t run = static_cast<size_t>(
        std::min<uint64_t>({text.size() - i, kModulus - first_weight, kBlock}));
    for (size_t k = 0; k < run; ++k) sum += Code(text[i + k]) * (first_weight + k);
    sum %= kModulus;
    i += run;
  }
  return static_cast<int32_t>(sum * kMultiplier % kModulus);
}

std::string ChecksumField(int32_t checksum) {
  const std::string padded = "000000" + std::to_string(checksum);
  return padded.substr(padded.size() - 6);
}

// Character i (from 1) meets key character (i mod K) + 1. The key position is stepped rather than
// divided out: this runs over every character of every line of the score file.
size_t FirstKeyIndex(std::string_view key) { return key.size() == 1 ? 0 : 1; }

void MaskWithKey(std::string& text, std::string_view key) {
  size_t k = FirstKeyIndex(key);
  for (char& c : text) {
    c = static_cast<char>(Code(c) ^ Code(key[k]));
    if (++k == key.size()) k = 0;
  }
}

// The value of each character as a hexadecimal digit, taken from Hex2Int itself so that a pair
// reads exactly as Hex2Int reads it (value of the first times 16 plus the second).
const std::array<uint8_t, 256>& HexDigits() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      t[static_cast<size_t>(c)] = static_cast<uint8_t>(Hex2Int(std::string_view(&ch, 1)));
    }
    return t;
  }();
  return table;
}

// Left rotation by r (0 to size - 1): the text from character r + 1 on, then its first r.
// Two block moves; callers reserve room for the extra r characters.
void RotateLeft(std::string& text, size_t r) {
  text.append(text, 0, r);
  text.erase(0, r);
}

// Undoes RotateLeft; a negative r turns the other way.
void RotateRight(std::string& text, int64_t r) {
  const int64_t size = static_cast<int64_t>(text.size());
  RotateLeft(text, static_cast<size_t>(((-r) % size + size) % size));
}

// An empty key means the derived key. Deriving it here as well keeps a scramble that runs before
// start-up's GetUniqueKey from meeting an empty key; the key is the same either way.
std::string_view KeyFor(std::string_view key) {
  if (!key.empty()) return key;
  if (GameUniqueKey.empty()) GetUniqueKey();
  return GameUniqueKey;
}

int32_t Chain(int32_t a, int32_t j, const int (&c)[3]) {
  return (a + GameWeek + j * c[0]) % c[1] + c[2];
}

}  // namespace

int GetUniqueKey() {
  static_assert(config::kChecksumModulus >= 1 && config::kChecksumModulus <= 1000000);
  const std::string title = GameName1 + " " + GameName2;
  const int32_t lt = static_cast<int32_t>(title.size());
  const int32_t lk = static_cast<int32_t>(GameKey.size());
  std::string derived;
  derived.reserve(2 * static_cast<size_t>(lt + lk));
  for (int32_t j = 1; j <= lt + lk; ++j) {
    const int32_t a = static_cast<int32_t>(Code(title[static_cast<size_t>(j % lt)]));
    derived += static_cast<char>(Chain(Chain(a, j, config::kChain1), j, config::kChain2));
    const int32_t b = static_cast<int32_t>(Code(GameKey[static_cast<size_t>(j % lk)]));
    derived += static_cast<char>(Chain(Chain(b, j, config::kChain3), j, config::kChain4));
  }
  GameUniqueKey = derived;
  return 0;
}

std::string Scramble(std::string_view text, std::string_view key) {
  key = KeyFor(key);
  const size_t length = text.size();
  std::string x;
  x.reserve(2 * (length + 12));
  x.assign(text);

  const int32_t c1 = Checksum(x);
  // No caller scrambles the empty text; it is not rotated rather than divided by zero.
  if (length > 0) RotateLeft(x, static_cast<size_t>(c1) % length);
  x += ChecksumField(c1);
  MaskWithKey(x, key);

  const int32_t c2 = Checksum(x);
  RotateLeft(x, static_cast<size_t>(c2) % x.size());
  x += ChecksumField(c2);

  // The second mask, written straight out as hexadecimal digits.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(2 * x.size(), '0');
  size_t k = FirstKeyIndex(key);
  for (size_t i = 0; i < x.size(); ++i) {
    const uint32_t v = Code(x[i]) ^ Code(key[k]);
    if (++k == key.size()) k = 0;
    out[2 * i] = kHex[v >> 4];
    out[2 * i + 1] = kHex[v & 15];
  }
  return out;
}

std::string Unscramble(std::string_view scrambled, std::string_view key) {
  key = KeyFor(key);
  const size_t n = scrambled.size() / 2;
  if (n < 13) return std::string(kScrambleFailed);

  const std::array<uint8_t, 256>& hex = HexDigits();
  std::string d(n, '\0');
  d.reserve(2 * n);
  size_t k = FirstKeyIndex(key);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = hex[Code(scrambled[2 * i])] * 16u + hex[Code(scrambled[2 * i + 1])];
    d[i] = static_cast<char>(v ^ Code(key[k]));
    if (++k == key.size()) k = 0;
  }

  // Outer layer: the last six characters are c2, the rest is X rotated.
  const int32_t c2 = DecimalValue(std::string_view(d).substr(n - 6));
  d.resize(n - 6);
  RotateRight(d, c2);
  if (Checksum(d) != c2) return std::string(kScrambleFailed);

  // Inner layer: unmasked, the last six characters are c1, the rest is T rotated.
  MaskWithKey(d, key);
  const int32_t c1 = DecimalValue(std::string_view(d).substr(n - 12));
  d.resize(n - 12);
  RotateRight(d, c1);
  if (Checksum(d) != c1) return std::string(kScrambleFailed);
  return d;
}

}  // namespace cv
