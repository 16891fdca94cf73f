// Memory figures for the debug overlay.
#pragma once

#include <cstdint>

namespace cv::plat {

// Bytes of heap in use now. Each call reads the allocator's statistics, which walks its lists
// under their locks (about a tenth of a millisecond of CPU in a running game): read it only where
// the figure is shown.
int64_t BytesInUse();
// The collection step: C++ frees memory as it goes, so this reports the heap bytes released since
// the previous step (0 when the heap grew), which is what a collector would have reclaimed.
// A step whose figure nobody is shown (`shown` false) reads nothing and gives 0; the first shown
// step after one has no reading to compare with and gives 0 as well.
int64_t CollectStep(bool shown);
// How many times the allocator's statistics have been read since the program started.
int64_t HeapReadings();

}  // namespace cv::plat
