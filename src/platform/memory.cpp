// Heap figures from the allocator's statistics (glibc's, or AddressSanitizer's in its builds).
#include "platform/memory.h"

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace cv::plat {

namespace {
int64_t g_last_in_use = 0;
bool g_have_last = false;  // g_last_in_use was read at the previous step
int64_t g_readings = 0;
}  // namespace

int64_t BytesInUse() {
  ++g_readings;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator serves every allocation, and glibc's statistics never see them.
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

int64_t CollectStep(bool shown) {
  if (!shown) {
    g_have_last = false;
    return 0;
  }
  const int64_t now = BytesInUse();
  const int64_t released = g_have_last && g_last_in_use > now ? g_last_in_use - now : 0;
  g_last_in_use = now;
  g_have_last = true;
  return released;
}

int64_t HeapReadings() { return g_readings; }

}  // namespace cv::plat
