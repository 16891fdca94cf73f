// The shared generator: xorshift128+ seeded through splitmix64, small, fast and well spread.
#include "platform/random.h"

#include <array>
#include <vector>

namespace cv::plat {

namespace {

uint64_t g_state[2] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull};

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void Advance(uint64_t state[2]) {
  uint64_t s1 = state[0];
  const uint64_t s0 = state[1];
  state[0] = s0;
  s1 ^= s1 << 23;
  state[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
}

uint64_t Next() {
  Advance(g_state);
  return g_state[1] + g_state[0];
}

// Multiply-shift keeps the draw even without a division; every draw takes exactly one step of the
// sequence, whatever its range.
int32_t Pick(int32_t lo, uint64_t span) {
  const uint64_t pick = static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * span) >> 64);
  return static_cast<int32_t>(lo + static_cast<int64_t>(pick));
}

uint64_t Span(int32_t& lo, int32_t& hi) {
  if (lo > hi) {
    const int32_t t = lo;
    lo = hi;
    hi = t;
  }
  return static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
}

// The step of xorshift128+ is linear over bits, so n steps are one 128 by 128 bit matrix; the
// matrices for 1, 2, 4, ... steps are squared out once, the first time a long skip asks for them.
// Column j of a matrix is the state that the state with only bit j set moves to.
using StepMatrix = std::array<std::array<uint64_t, 2>, 128>;
constexpr size_t kShortSkip = 256;

void Apply(const StepMatrix& m, uint64_t state[2]) {
  uint64_t out[2] = {0, 0};
  for (size_t j = 0; j < 128; ++j) {
    const uint64_t mask = 0 - ((state[j / 64] >> (j % 64)) & 1);
    out[0] ^= m[j][0] & mask;
    out[1] ^= m[j][1] & mask;
  }
  state[0] = out[0];
  state[1] = out[1];
}

const StepMatrix& PowerOfTwoSteps(size_t bit) {
  static std::vector<StepMatrix> powers;
  if (powers.empty()) {
    StepMatrix one{};
    for (size_t j = 0; j < 128; ++j) {
      uint64_t state[2] = {0, 0};
      state[j / 64] = 1ull << (j % 64);
      Advance(state);
      one[j] = {state[0], state[1]};
    }
    powers.push_back(one);
  }
  while (powers.size() <= bit) {
    const StepMatrix& half = powers.back();
    StepMatrix twice{};
    for (size_t j = 0; j < 128; ++j) {
      uint64_t state[2] = {half[j][0], half[j][1]};
      Apply(half, state);
      twice[j] = {state[0], state[1]};
    }
    powers.push_back(twice);
  }
  return powers[bit];
}

}  // namespace

void SeedRnd(int32_t seed) {
  uint64_t x = static_cast<uint32_t>(seed);
  g_state[0] = SplitMix(x);
  g_state[1] = SplitMix(x);
}

int32_t Rand(int32_t lo, int32_t hi) {
  const uint64_t span = Span(lo, hi);
  return Pick(lo, span);
}

void RandFill(int32_t lo, int32_t hi, int32_t* out, size_t count) {
  const uint64_t span = Span(lo, hi);
  for (size_t i = 0; i < count; ++i) out[i] = Pick(lo, span);
}

void RandSkip(size_t count) {
  if (count < kShortSkip) {
    for (size_t i = 0; i < count; ++i) Next();
    return;
  }
  for (size_t bit = 0; count != 0; ++bit, count >>= 1)
    if ((count & 1) != 0) Apply(PowerOfTwoSteps(bit), g_state);
}

float RndF(float lo, float hi) {
  const double unit = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
  return static_cast<float>(lo + (hi - lo) * unit);
}

}  // namespace cv::plat
