// Heap figures from glibc's allocator statistics.
#include "platform/memory.h"

#include <malloc.h>

namespace cv::plat {

namespace {
int64_t g_last_in_use = 0;
}

int64_t BytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

int64_t CollectStep() {
  const int64_t now = BytesInUse();
  const int64_t released = g_last_in_use > now ? g_last_in_use - now : 0;
  g_last_in_use = now;
  return released;
}

}  // namespace cv::plat
