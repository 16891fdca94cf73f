// The palette: 28 inks, current colours at 3n and their targets 200 entries further on.
#include "game/game_state.h"

#include <cmath>
#include <cstddef>

#include "engine/drawing.h"
#include "platform/random.h"

namespace cv {

std::array<int, 400> CPal{};

int AddInk(int n, int r, int g, int b) {
  if (n < 0 || n > 27) return 0;
  CPal[200 + 3 * n] = r;
  CPal[201 + 3 * n] = g;
  CPal[202 + 3 * n] = b;
  return 0;
}

int InkCPC() {
  // Inks 0 to 26 follow the CPC firmware numbering: n = 9 green + 3 red + blue, each level 0..2.
  static constexpr int kLevel[3] = {0, 128, 255};
  for (int n = 0; n <= 26; ++n) AddInk(n, kLevel[n / 3 % 3], kLevel[n / 9], kLevel[n % 3]);
  AddInk(27, 255, 100, 100);
  return 0;
}

int SweepInk(int step) {
  if (step <= 0) return 0;
  for (int k = 0; k <= 90; ++k) {
    int& current = CPal[static_cast<size_t>(k)];
    const int target = CPal[static_cast<size_t>(200 + k)];
    if (current < target) current = target - current > step ? current + step : target;
    else if (current > target) current = current - target > step ? current - step : target;
  }
  return 0;
}

}  // namespace cv

// The Ink family, the random bright ink and the channel rotation: the rest of the palette's
// interface. Only the banner uses Ink; the others stand ready for the game's art.

namespace cv {

namespace {

struct Shimmer {
  float red_sin, red_cos, green_sin, green_cos, blue_cos, blue_sin;
};

constexpr Shimmer kFullShimmer{55, 65, 75, 75, 65, 55};
constexpr Shimmer kWeakShimmer{35, 55, 45, 45, 55, 35};

float SinD(float degrees) { return std::sin(degrees * 3.14159265358979f / 180.0f); }
float CosD(float degrees) { return std::cos(degrees * 3.14159265358979f / 180.0f); }

// never_a and never_b name the inks that keep their colour still (-1: none).
int InkWith(int n, float phaseA, float phaseB, float alpha, float dim, const Shimmer& amp,
            int never_a, int never_b) {
  if (n < 0 || n > 27) n = 13;
  float red = dim * static_cast<float>(CPal[static_cast<size_t>(3 * n)]);
  float green = dim * static_cast<float>(CPal[static_cast<size_t>(3 * n + 1)]);
  float blue = dim * static_cast<float>(CPal[static_cast<size_t>(3 * n + 2)]);
  if ((phaseA != 0 || phaseB != 0) && n != never_a && n != never_b) {
    const float a = phaseA, b = phaseB;
    red += amp.red_sin * SinD(4 * a + 7 * b) - amp.red_cos * CosD(8 * b - 3 * a);
    green += -amp.green_sin * SinD(7 * a + 4 * b) + amp.green_cos * CosD(8 * a - 3 * b);
    blue += amp.blue_cos * CosD(4 * a + 7 * b) - amp.blue_sin * SinD(8 * b - 3 * a);
  }
  SetCol(red, green, blue, alpha);
  return 0;
}

}  // namespace

int Ink(int n, float phaseA, float phaseB, float alpha) {
  return InkWith(n, phaseA, phaseB, alpha, 1.0f, kFullShimmer, 26, 27);
}

int Inkc(int n, float phaseA, float phaseB, float alpha) {
  return InkWith(n, phaseA, phaseB, alpha, 0.3f, kFullShimmer, 26, -1);
}

int Inkb(int n, float phaseA, float phaseB, float alpha) {
  return InkWith(n, phaseA, phaseB, alpha, 0.4f, kWeakShimmer, -1, -1);
}

int LightCol() {
  static constexpr std::array<int, 13> kBright = {5, 6, 7, 8, 11, 14, 16, 15, 18, 20, 23, 24, 26};
  return kBright[static_cast<size_t>(plat::Rand(1, 13) - 1)];
}

int inkRND() {
  for (size_t n = 0; n <= 26; ++n) {
    CPal[200 + 3 * n] = CPal[3 * n + 1];
    CPal[201 + 3 * n] = CPal[3 * n + 2];
    CPal[202 + 3 * n] = CPal[3 * n];
  }
  AddInk(27, 255, 100, 100);
  return 0;
}

}  // namespace cv
