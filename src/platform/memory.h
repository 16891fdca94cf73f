// Memory figures for the debug overlay.
#pragma once

#include <cstdint>

namespace cv::plat {

// Bytes of heap in use now.
int64_t BytesInUse();
// The collection step: C++ frees memory as it goes, so this reports the heap bytes released since
// the previous step (0 when the heap grew), which is what a collector would have reclaimed.
int64_t CollectStep();

}  // namespace cv::plat
