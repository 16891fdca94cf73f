// The text scrambler and its derived key. Texts are byte strings, so every character code is
// 0 to 255 and the hexadecimal output keeps whole characters. Every step is deterministic: the
// score files of earlier runs must read back under the same build settings.
#include "scores/scrambler.h"

#include <cstdint>

#include "engine/game_identity.h"
#include "engine/utilities.h"

namespace cv {

std::string GameUniqueKey;

namespace {

uint32_t Code(char c) { return static_cast<unsigned char>(c); }

// Sum over i of code(i) * (i * multiplier), reduced modulo the checksum modulus. The weights are
// kept reduced and the sum in 64 bits, so a long text cannot overflow; the value is the same as
// the plain 32-bit sum gives wherever that one does not overflow.
int32_t Checksum(std::string_view text) {
  constexpr uint64_t kModulus = static_cast<uint64_t>(config::kChecksumModulus);
  constexpr uint64_t kStep = static_cast<uint64_t>(config::kChecksumMultiplier) % kModulus;
  // Each term is below 256 * 10^6, so 2^24 terms stay far below 2^64 between reductions.
  constexpr size_t kReduceEvery = size_t{1} << 24;
  uint64_t weight = 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    weight += kStep;
    if (weight >= kModulus) weight -= kModulus;
    sum += Code(text[i]) * weight;
    if ((i + 1) % kReduceEvery == 0) sum %= kModulus;
  }
  return static_cast<int32_t>(sum % kModulus);
}

std::string ChecksumField(int32_t checksum) {
  const std::string padded = "000000" + std::to_string(checksum);
  return padded.substr(padded.size() - 6);
}

// Character i (from 1) meets key character (i mod K) + 1.
void MaskWithKey(std::string& text, std::string_view key) {
  const size_t k = key.size();
  for (size_t i = 1; i <= text.size(); ++i) {
    text[i - 1] = static_cast<char>(Code(text[i - 1]) ^ Code(key[i % k]));
  }
}

std::string RotateLeft(std::string_view text, size_t r) {
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(r));
  out.append(text.substr(0, r));
  return out;
}

// Undoes RotateLeft; a negative r turns the other way.
std::string RotateRight(std::string_view text, int64_t r) {
  const int64_t m = static_cast<int64_t>(text.size());
  const int64_t left = ((-r) % m + m) % m;
  return RotateLeft(text, static_cast<size_t>(left));
}

// A decimal reading: leading white space, an optional sign, digits up to the first other
// character. The fields it reads are six characters, so no value comes near the int range.
int32_t ReadField(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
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
  const std::string_view game_key = config::kGameKey;
  const int32_t lt = static_cast<int32_t>(title.size());
  const int32_t lk = static_cast<int32_t>(game_key.size());
  std::string derived;
  derived.reserve(2 * static_cast<size_t>(lt + lk));
  for (int32_t j = 1; j <= lt + lk; ++j) {
    const int32_t a = static_cast<int32_t>(Code(title[static_cast<size_t>(j % lt)]));
    derived += static_cast<char>(Chain(Chain(a, j, config::kChain1), j, config::kChain2));
    const int32_t b = static_cast<int32_t>(Code(game_key[static_cast<size_t>(j % lk)]));
    derived += static_cast<char>(Chain(Chain(b, j, config::kChain3), j, config::kChain4));
  }
  GameUniqueKey = derived;
  return 0;
}

std::string Scramble(std::string_view text, std::string_view key) {
  key = KeyFor(key);
  const size_t length = text.size();

  const int32_t c1 = Checksum(text);
  // No caller scrambles the empty text; it is not rotated rather than divided by zero.
  std::string x = RotateLeft(text, length == 0 ? 0 : static_cast<size_t>(c1) % length);
  x += ChecksumField(c1);
  MaskWithKey(x, key);

  const int32_t c2 = Checksum(x);
  std::string y = RotateLeft(x, static_cast<size_t>(c2) % x.size());
  y += ChecksumField(c2);
  MaskWithKey(y, key);

  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * y.size());
  for (const char c : y) {
    out += kHex[Code(c) >> 4];
    out += kHex[Code(c) & 15];
  }
  return out;
}

std::string Unscramble(std::string_view scrambled, std::string_view key) {
  key = KeyFor(key);
  const size_t n = scrambled.size() / 2;
  if (n < 13) return std::string(kScrambleFailed);

  std::string d(n, '\0');
  for (size_t i = 1; i <= n; ++i) {
    const uint32_t value = static_cast<uint32_t>(Hex2Int(scrambled.substr(2 * i - 2, 2)));
    d[i - 1] = static_cast<char>(value ^ Code(key[i % key.size()]));
  }

  const std::string_view decoded = d;
  const int32_t c2 = ReadField(decoded.substr(n - 6));
  std::string x = RotateRight(decoded.substr(0, n - 6), c2);
  if (Checksum(x) != c2) return std::string(kScrambleFailed);

  MaskWithKey(x, key);
  const std::string_view unmasked = x;
  const int32_t c1 = ReadField(unmasked.substr(n - 12));
  std::string t = RotateRight(unmasked.substr(0, n - 12), c1);
  if (Checksum(t) != c1) return std::string(kScrambleFailed);
  return t;
}

}  // namespace cv
