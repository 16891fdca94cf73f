// The one seedable pseudo-random sequence shared by the whole program. The engine draws from it
// too (the engine test at every display mode, the title and pause screens) and seeds it again: in
// every frame of the pause screen (a fixed seed) and from the clock when it ends, from the clock
// when the name prompt ends, and at each pattern of a song while one plays. A game that wants a
// sequence of its own seeds it at the start of its play, as Kestrow Up does (from the clock).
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
