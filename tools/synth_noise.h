// White noise for the sound tools: a fixed-seed xorshift generator, so every build writes the same
// files.
#pragma once

#include <cstdint>

namespace cv::tools {

class Noise {
 public:
  explicit Noise(uint32_t state = 0x6B657374) : state_(state) {}
  // The next sample, in -1..1.
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

}  // namespace cv::tools
