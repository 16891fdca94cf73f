// Background work when the system refuses a thread: it is done on the calling thread, before the
// start returns, instead of ending the program with an exception.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/worker_thread.h"

namespace cv::plat {
namespace {

TEST(WorkerThread, RunsElsewhereOrHereWhenNoThreadIsToBeHad) {
  const std::thread::id here = std::this_thread::get_id();
  std::thread thread;
  std::thread::id ran_on;
  ASSERT_TRUE(StartWorker(&thread, [&] { ran_on = std::this_thread::get_id(); }));
  ASSERT_TRUE(thread.joinable());
  thread.join();
  EXPECT_NE(ran_on, here);

  RefuseWorkerThreadsForTesting(true);
  ran_on = {};
  EXPECT_FALSE(StartWorker(&thread, [&] { ran_on = std::this_thread::get_id(); }));
  RefuseWorkerThreadsForTesting(false);
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(ran_on, here) << "the work is done before the start returns";
}

// The real refusal: a process of a user at its thread limit (root is never limited, so the child
// becomes nobody first). Exit codes: 0 as it should be, 2 the limit did not hold, 3 the work did not
// run in place.
void StartAtTheThreadLimit() {
  if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(2);
  try {
    std::thread([] {}).join();
    std::_Exit(2);
  } catch (const std::system_error&) {
  }
  std::thread thread;
  bool ran = false;
  const bool started = StartWorker(&thread, [&] { ran = true; });
  std::_Exit(!started && ran && !thread.joinable() ? 0 : 3);
}

TEST(WorkerThreadDeathTest, AThreadLimitDoesNotEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartAtTheThreadLimit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cv::plat
