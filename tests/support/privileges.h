// What the user running the tests may do. CI runs as root and every check runs there; a contributor
// runs as themselves, and a test that needs what only root may do (a device node, an immutable
// folder, a child run as another user) skips with the reason, as a skip ctest counts. test.sh fails
// a run as root in which anything skipped, so a skip never hides a check in CI.
#pragma once

#include <unistd.h>

namespace cv::test {

inline bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace cv::test

// Skips the test, naming what it needs, unless it runs as root: KU_SKIP_UNLESS_ROOT("mknod of a
// character device").
#define KU_SKIP_UNLESS_ROOT(what)                                   \
  if (!::cv::test::RunningAsRoot()) GTEST_SKIP() << "needs root: " << (what)
