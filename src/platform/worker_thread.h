// Background work that start-up can do without: a thread when the system gives one, and the same
// work done at once on the calling thread when it does not (a process or container at its thread
// limit), so a refused thread never ends the program.
#pragma once

#include <functional>
#include <thread>

namespace cv::plat {

// Runs work on a new thread held in *thread (which must not be joinable) and returns true; when
// no thread can be started, runs work here, before returning false.
bool StartWorker(std::thread* thread, std::function<void()> work);

// For tests: while set, every start is refused as the system refuses one at its limit.
void RefuseWorkerThreadsForTesting(bool refuse);

}  // namespace cv::plat
