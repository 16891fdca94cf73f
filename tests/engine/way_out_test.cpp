// The requests that end the program: the strongest one asked stays, whatever comes after it, and
// a real stop signal asks as the frame service's own requests do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "engine/save_wait_screen.h"
#include "engine/way_out.h"
#include "platform/input.h"
#include "platform/system.h"

#include "support/privileges.h"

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

// Alt+F4 is the chord on every screen, a save's wait too: F4 and an Alt down together, whichever
// came first. Only the chord that brought the program to its closing, held into the wait, asks
// nothing more there until its F4 is let go or pressed again.
TEST(WayOutTest, AltF4IsOneChordInASavesWaitAsEverywhere) {
  constexpr int kF4 = 115, kLeftAlt = 164, kRightAlt = 165;
  ASSERT_TRUE(plat::Init());
  const struct {
    const char* what;
    bool held_from_before;      // the chord down as the wait begins
    std::vector<int> pressed;   // then held down, one a wait frame
    std::vector<int> released;  // let go after those
    bool ends;
  } cases[] = {
      {"Alt, then F4", false, {kLeftAlt, kF4}, {}, true},
      {"F4, then Alt", false, {kF4, kRightAlt}, {}, true},
      {"F4 alone", false, {kF4}, {}, false},
      {"the chord held into the wait", true, {}, {}, false},
      {"the chord held into the wait, its F4 let go and pressed again", true, {kF4}, {kF4}, true},
  };
  for (const auto& c : cases) {
    ForgetWayOutAsked();
    plat::FlushKeys();
    if (c.held_from_before) {
      plat::InjectKey(kLeftAlt, true);
      plat::InjectKey(kF4, true);
    }
    SaveWaitScreen wait;
    bool waiting = wait.Frame(0);
    for (const int vk : c.released) {
      plat::InjectKey(vk, false);
      waiting = waiting && wait.Frame(0);
    }
    for (const int vk : c.pressed) {
      plat::InjectKey(vk, true);
      waiting = waiting && wait.Frame(0);
    }
    for (int frame = 0; frame < 3; ++frame) waiting = waiting && wait.Frame(0);
    EXPECT_EQ(!waiting, c.ends) << c.what;
    EXPECT_EQ(WayOutAsked(), c.ends ? WayOut::kQuitWhileSaving : WayOut::kNone) << c.what;
    for (const int vk : {kF4, kLeftAlt, kRightAlt}) plat::InjectKey(vk, false);
  }
  ForgetWayOutAsked();
  plat::FlushKeys();
}

// In a child of its own, so that the test runner's signals stay its own: the signal's flag is a
// stop request however weak the requests noted before it, and it stays one.
TEST(WayOutTest, ARealStopSignalAsksForTheWayOutOfAStop) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    test::EndWithParent(parent);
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
