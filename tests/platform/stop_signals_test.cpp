// The stop signals, in a child process of their own: the test runner's own signals stay as they
// were, and a second signal may end the child.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/system.h"
#include "support/privileges.h"

namespace cv::plat {
namespace {

// Runs body in a child and gives back how it ended: an exit code, or 100 plus the signal.
template <typename Body>
int EndOfChild(Body body) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    test::EndWithParent(parent);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A first signal only asks (the process goes on, and says so when asked). Later ones only ask again,
// however they come (a logout's burst, a closed terminal's two hang-ups), so the save under way is
// never cut short; only Ctrl+C pressed a second time ends the process at once, with SIGINT's own
// default. A signal ignored before (nohup) stays ignored and asks nothing.
TEST(StopSignalsTest, OnlyASecondInterruptEndsAtOnceAndAnIgnoredOneStaysIgnored) {
  constexpr int kAlive = 3;
  const struct {
    const char* what;
    std::vector<int> signals;
    int end;
  } cases[] = {
      {"a logout's burst", {SIGTERM, SIGHUP, SIGCONT}, kAlive},
      {"a closed terminal's two hang-ups", {SIGHUP, SIGHUP}, kAlive},
      {"kill twice", {SIGTERM, SIGTERM}, kAlive},
      {"Ctrl+C after a logout", {SIGTERM, SIGINT}, kAlive},
      {"a logout after Ctrl+C", {SIGINT, SIGTERM, SIGHUP}, kAlive},
      {"Ctrl+C twice", {SIGINT, SIGINT}, 100 + SIGINT},
      {"Ctrl+C twice in a burst", {SIGTERM, SIGINT, SIGHUP, SIGINT}, 100 + SIGINT},
  };
  for (const auto& c : cases) {
    const int end = EndOfChild([&] {
      InstallStopSignals();
      if (StopSignalled()) return 1;
      for (const int signal_number : c.signals) std::raise(signal_number);
      return StopSignalled() ? kAlive : 2;
    });
    EXPECT_EQ(end, c.end) << c.what;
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
