// The requests that end the program: the strongest one asked stays, whatever comes after it, and
// a real stop signal asks as the frame service's own requests do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "engine/way_out.h"
#include "platform/system.h"

namespace cv {
namespace {

TEST(WayOutTest, TheStrongestRequestStaysWhateverComesAfterIt) {
  const struct {
    const char* what;
    std::vector<WayOut> asked;
    WayOut stays;
  } cases[] = {
      {"nothing asked", {}, WayOut::kNone},
      {"a close", {WayOut::kQuit}, WayOut::kQuit},
      // Alt+F4 still held once a save's wait has ended asks again: the wait must not come back.
      {"Alt+F4 during a save's wait, then held on", {WayOut::kQuitWhileSaving, WayOut::kQuit}, WayOut::kQuitWhileSaving},
      {"a signal, then a close", {WayOut::kStopSignal, WayOut::kQuit}, WayOut::kStopSignal},
      {"the display lost, then a signal", {WayOut::kDisplayLost, WayOut::kStopSignal}, WayOut::kDisplayLost},
      {"a close, then a signal", {WayOut::kQuit, WayOut::kStopSignal}, WayOut::kStopSignal},
  };
  for (const auto& c : cases) {
    ForgetWayOutAsked();
    for (const WayOut why : c.asked) AskToQuit(why);
    EXPECT_EQ(WayOutAsked(), c.stays) << c.what;
  }
  ForgetWayOutAsked();
  EXPECT_EQ(WayOutAsked(), WayOut::kNone);
}

// In a child of its own, so that the test runner's signals stay its own: the signal's flag is a
// stop request however weak the requests noted before it, and it stays one.
TEST(WayOutTest, ARealStopSignalAsksForTheWayOutOfAStop) {
  const pid_t child = fork();
  if (child == 0) {
    plat::InstallStopSignals();
    AskToQuit(WayOut::kQuit);
    if (WayOutAsked() != WayOut::kQuit) _exit(1);
    std::raise(SIGTERM);
    if (!plat::StopSignalled()) _exit(2);
    if (WayOutAsked() != WayOut::kStopSignal) _exit(3);
    ForgetWayOutAsked();
    if (WayOutAsked() != WayOut::kStopSignal) _exit(4);  // the signal's way out is under way
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step " << WEXITSTATUS(status) << " failed";
}

}  // namespace
}  // namespace cv
