// The one seedable pseudo-random sequence shared by the whole program.
#pragma once

#include <cstdint>

namespace cv::plat {

void SeedRnd(int32_t seed);
// A whole number drawn evenly from lo to hi, both included (the bounds may come in either order).
int32_t Rand(int32_t lo, int32_t hi);
// A float drawn evenly from lo (included) to hi (excluded).
float RndF(float lo, float hi);

}  // namespace cv::plat
