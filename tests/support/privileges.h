// What the user running the tests may do. CI runs as root and every check runs there; a contributor
// runs as themselves, and a test that needs what only root may do (a device node, an immutable
// file, a child run as another user) skips with the reason, as a skip ctest counts. test.sh fails
// a run as root in which anything skipped, so a skip never hides a check in CI.
#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

namespace cv::test {

// Root of the machine itself: uid 0 in a user namespace of the test's own (unshare -U -r) is no root
// for files outside it, so the first line of the uid map must be the whole range mapped to itself.
inline bool RunningAsRoot() {
  if (geteuid() != 0) return false;
  std::ifstream map("/proc/self/uid_map");
  unsigned long inside = 1, outside = 1, count = 0;
  return !(map >> inside >> outside >> count) || (inside == 0 && outside == 0 && count == 4294967295ul);
}

// In a child just forked from the test (parent being the test's pid, taken before the fork): the
// child is killed when the test ends, however it ends, rather than living on beside later tests.
// Set after any change of user, which clears it; async-signal-safe.
inline void EndWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(126);
}

// A copy of a program in a folder of its own under /tmp that every user may reach (0755), removed
// with it: a child run as another user (nobody) cannot reach the build tree of a clone in a
// private (0700) home. path() is empty where the copy could not be made.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& program);
  ~ReachableCopy();
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace cv::test

// Skips the test, naming what it needs, unless it runs as root: KU_SKIP_UNLESS_ROOT("mknod of a
// character device").
#define KU_SKIP_UNLESS_ROOT(what)                                   \
  if (!::cv::test::RunningAsRoot()) GTEST_SKIP() << "needs root: " << (what)
