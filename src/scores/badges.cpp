// The badge sets and their 1-based bit helpers. The arithmetic is done on unsigned 32-bit values,
// which wrap as the two's-complement sums of the flag rules do, without overflowing an int.
#include "scores/badges.h"

#include <cstdint>

namespace cv {

int Mybadges = 0;
int GameBadges = 16;
std::array<std::string, 16> BadgeT;

int GetFlag(int value, int bit) {
  if (bit < 1 || bit > 32) return 0;
  const uint32_t mask = uint32_t{1} << (bit - 1);
  return (static_cast<uint32_t>(value) & mask) != 0 ? 1 : 0;
}

int SetFlag(int value, int bit, int state) {
  if (bit < 1 || bit > 30) return value;
  const uint32_t place = uint32_t{1} << (bit - 1);
  const uint32_t mask = ((uint32_t{1} << 30) - 1) - place;
  const uint32_t kept = static_cast<uint32_t>(value) & mask;
  return static_cast<int>(kept + static_cast<uint32_t>(state) * place);
}

}  // namespace cv
