// StartWorker: std::thread throws std::system_error when no thread is to be had, which is caught
// here and answered by doing the work in place.
#include "platform/worker_thread.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace cv::plat {

namespace {
std::atomic<bool> g_refuse{false};
}  // namespace

bool StartWorker(std::thread* thread, std::function<void()> work) {
  try {
    if (g_refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    *thread = std::thread(work);
    return true;
  } catch (const std::system_error&) {
    // The thread was handed a copy of work, so ours is whole and runs here instead.
    work();
    return false;
  }
}

void RefuseWorkerThreadsForTesting(bool refuse) { g_refuse = refuse; }

}  // namespace cv::plat
