// The stop signals, in a child process of their own: the test runner's own signals stay as they
// were, and a second signal may end the child.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/system.h"

namespace cv::plat {
namespace {

// Runs body in a child and gives back how it ended: an exit code, or 100 plus the signal.
template <typename Body>
int EndOfChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A first signal only asks (the process goes on, and says so when asked); a second ends it at once
// with that signal's own default; a signal ignored before (nohup) stays ignored and asks nothing.
TEST(StopSignalsTest, TheFirstAsksTheSecondEndsAndAnIgnoredOneStaysIgnored) {
  const struct {
    int first, second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGHUP, SIGINT}, {SIGINT, SIGTERM}};
  for (const auto& c : cases) {
    const int end = EndOfChild([&] {
      InstallStopSignals();
      if (StopSignalled()) return 1;
      std::raise(c.first);
      if (!StopSignalled()) return 2;
      std::raise(c.second);
      return 3;  // still alive after the second
    });
    EXPECT_EQ(end, 100 + c.second) << "first " << c.first << ", second " << c.second;
  }
  const int end = EndOfChild([] {
    std::signal(SIGHUP, SIG_IGN);
    InstallStopSignals();
    std::raise(SIGHUP);
    std::raise(SIGHUP);
    if (StopSignalled()) return 1;
    std::raise(SIGTERM);  // the others are still taken
    return StopSignalled() ? 0 : 2;
  });
  EXPECT_EQ(end, 0);
}

}  // namespace
}  // namespace cv::plat
