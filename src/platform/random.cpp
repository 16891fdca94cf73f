// The shared generator: xorshift128+ seeded through splitmix64, small, fast and well spread.
#include "platform/random.h"

namespace cv::plat {

namespace {

uint64_t g_state[2] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull};

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Next() {
  uint64_t s1 = g_state[0];
  const uint64_t s0 = g_state[1];
  g_state[0] = s0;
  s1 ^= s1 << 23;
  g_state[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
  return g_state[1] + s0;
}

}  // namespace

void SeedRnd(int32_t seed) {
  uint64_t x = static_cast<uint32_t>(seed);
  g_state[0] = SplitMix(x);
  g_state[1] = SplitMix(x);
}

int32_t Rand(int32_t lo, int32_t hi) {
  if (lo > hi) {
    const int32_t t = lo;
    lo = hi;
    hi = t;
  }
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  // Multiply-shift keeps the draw even without a division.
  const uint64_t pick = static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * span) >> 64);
  return static_cast<int32_t>(lo + static_cast<int64_t>(pick));
}

float RndF(float lo, float hi) {
  const double unit = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
  return static_cast<float>(lo + (hi - lo) * unit);
}

}  // namespace cv::plat
