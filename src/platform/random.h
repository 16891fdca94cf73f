// The one seedable pseudo-random sequence shared by the whole program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cv::plat {

void SeedRnd(int32_t seed);
// A whole number drawn evenly from lo to hi, both included (the bounds may come in either order).
int32_t Rand(int32_t lo, int32_t hi);
// count draws of Rand(lo, hi) in a row, the same values in the same order, into out.
void RandFill(int32_t lo, int32_t hi, int32_t* out, size_t count);
// Moves the sequence on as count draws of any range would, without making them.
void RandSkip(size_t count);
// A float drawn evenly from lo (included) to hi (excluded).
float RndF(float lo, float hi);

}  // namespace cv::plat
