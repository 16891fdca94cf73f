// The title screen: it shows no sooner than the start mark and ends on a fresh Escape.
#include <gtest/gtest.h>

#include "engine/game_module.h"
#include "engine/settings_file.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "frontend/title_screen.h"
#include "game/kestrow_up.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "front_end_fixture.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;
using test::Harness;
using test::ProcessEnded;

constexpr int kEscape = 27;

TEST(TitleScreenTest, WaitsForTheStartMarkThenRunsUntilEscape) {
  Harness harness;
  GameFolder folder;
  StartUp();
  struct Case {
    int mark_from_now_ms;  // 1500: loading took 1000 ms of the 2500; -1500: it took 4000 ms
    int first_frame_end_ms;  // after the mark, the frame's limiter has long run out: one 1 ms sleep
  } cases[] = {{1500, 1501}, {-1500, 15}};
  for (const Case& c : cases) {
    test::ResetLoopState();
    const int32_t loaded = MMillisecs();
    int32_t first_frame_end = 0;
    long frames = 0;
    harness.OnFrame([&](long) {
      if (++frames == 1) first_frame_end = MMillisecs();
      if (frames == 3) plat::InjectKey(kEscape, true);
    });
    RunTitleScreen(loaded + c.mark_from_now_ms);
    // Without a wait the first frame lasts the limiter's 15 ms from the last one; the loop ends on
    // the frame that sees Escape.
    EXPECT_EQ(first_frame_end - loaded, c.first_frame_end_ms) << c.mark_from_now_ms;
    // Escape is tested after the frame service, so the frame during whose present it went down
    // is the last.
    EXPECT_EQ(frames, 3);
    plat::InjectKey(kEscape, false);
  }
}

TEST(TitleScreenTest, WholeProgramQuitsThroughTheClosingScreen) {
  Harness harness;
  GameFolder folder;
  test::ResetLoopState();
  harness.OnFrame([](long) { plat::InjectKey(kEscape, true); });
  // The closing screen waits for the keys to be let go, then for a new key.
  int sleeps = 0;
  plat::SetSleepHook([&](int ms) {
    if (ms == 16 && ++sleeps == 3) plat::InjectKey(kEscape, false);
    if (sleeps >= 3 && ms == 1) plat::InjectKey(32, true);
  });
  EXPECT_THROW(RunProgram(KestrowUp()), ProcessEnded);
  const auto log = GameFolder::ReadLines(folder.files() + "Debug.txt");
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
            (std::vector<std::string>{"Closing Up", "", "Bye!", "", "Play again, soon!!"}));
  EXPECT_EQ(GameFolder::ReadLines(folder.files() + "Setup.ini").front(), "[Graphics]");
  EXPECT_EQ(GameFolder::ReadLines(folder.game() + "nuscores.dat").size(), 1u);
}

// Once it has slid in and its colours have settled, the title screen repeats its picture: in
// slow-system mode as in full mode, nothing is sent to GL and nothing is swapped, neither for the
// drawn frames nor for the skipped ones between them.
using TitleIdleTest = test::FrontEndTest;

TEST_F(TitleIdleTest, AnIdleTitleShadesAndSwapsNothingInEitherMode) {
  constexpr long kSettled = 150, kFrames = 200;
  // The settings hint of the 800-wide display blinks; at any other width it stands still.
  const int width = Options[OptWidth];
  Options[OptWidth] = 1024;
  for (const int slow : {0, 1}) {
    test::ResetLoopState();
    Options[OptESS] = slow;
    long sent = 0, swaps_before = 0;
    Run(kFrames, [&](long frame, const std::vector<plat::DrawRecord>&) {
      if (frame == kSettled) swaps_before = plat::SwapCount();
      if (frame > kSettled) sent += plat::FrameDrawStats().sent;
    });
    EXPECT_EQ(sent, 0) << "slow-system mode " << slow;
    EXPECT_EQ(plat::SwapCount() - swaps_before, 0) << "slow-system mode " << slow;
  }
  Options[OptWidth] = width;
}

}  // namespace
}  // namespace cv
