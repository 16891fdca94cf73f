// Frames queued ahead of the driver. Mesa's software renderer bins each frame into a scene of its
// own and keeps every scene it ever needed for the life of the context; left unchecked, a caller
// that submits faster than the rasterizer draws (the engine test's heaviest passes) queues dozens
// of frames and holds their memory for good. A fence per frame keeps the queue at one.
#include "platform/frames_in_flight.h"

#include <cstdint>

#include "platform/gl_api.h"

namespace cv::plat::render {

namespace {

// A wait this long means the driver is stuck; the program goes on rather than hang with it.
constexpr uint64_t kWaitLimitNs = 2'000'000'000;

GLsync g_previous = nullptr;

}  // namespace

void LimitFramesInFlight() {
  const GLsync now = gl::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (g_previous != nullptr) {
    gl::ClientWaitSync(g_previous, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitLimitNs);
    gl::DeleteSync(g_previous);
  }
  g_previous = now;
}

void ForgetFramesInFlight() {
  if (g_previous != nullptr) gl::DeleteSync(g_previous);
  g_previous = nullptr;
}

}  // namespace cv::plat::render
