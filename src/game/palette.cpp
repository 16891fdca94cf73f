// The palette: 28 inks, current colours at 3n and their targets 200 entries further on.
#include "game/game_state.h"

#include <cstddef>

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
