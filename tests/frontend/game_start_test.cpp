// A whole game started from the title screen: the start input's frame, the game inside the
// frame, the reset after it, and Escape's latch across it.
#include <gtest/gtest.h>

#include <vector>

#include "audio/sound_effects.h"
#include "engine/display_mode.h"
#include "engine/frame_service.h"
#include "front_end_fixture.h"
#include "platform/clock.h"
#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "game/game_state.h"
#include "scores/hiscore_panel.h"
#include "scores/score_record.h"

namespace cv {
namespace {

using plat::DrawRecord;
using test::FindText;

constexpr int kEnter = 13, kEscape = 27, kSpace = 32, kDown = 40, kKey3 = 51;

using GameStartTest = test::FrontEndTest;

TEST_F(GameStartTest, EnterPlaysOneGameAndTheScreenSlidesInAgain) {
  const size_t records = Highscores.size();
  long started = 0, pause_frames = 0, returned = 0;
  bool in_game = false;
  std::vector<float> start_sounds;
  // Inside the game the keys that end the pause screen and the name prompt are let go while
  // they wait, as a hand would.
  plat::SetSleepHook([&](int) {
    if (!in_game) return;
    for (const int vk : {kEscape, kEnter, kSpace}) plat::InjectKey(vk, false);
  });
  const long last = Run(100000, [&](long frame, const std::vector<DrawRecord>& log) {
    if (frame == 3) Key(kKey3, true);  // the about tab, to see it kept across the game
    if (frame == 4) Key(kKey3, false);
    if (frame == 40) {  // frame 41's poll sees Enter, so frame 42 starts the game
      ForgetSounds();
      Key(kEnter, true);
    }
    if (frame == 41) Key(kEnter, false);
    if (InGame == 1 && started == 0) {
      started = frame;
      start_sounds = NewSounds();
      in_game = true;
      EXPECT_GE(mx, VScrw - 2);  // the pointer was parked in the bottom-right corner
      EXPECT_GE(my, VScrh - 2);
    }
    // The game is quit from the pause screen (down to "Quit", then choose it); the name prompt
    // that follows takes Enter.
    if (in_game && InGame == 1 && frame == started + 20) Key(kEscape, true);
    if (in_game && InGame == 2) {
      ++pause_frames;
      plat::InjectKey(kDown, pause_frames == 2);
      if (pause_frames == 4) plat::InjectKey(kSpace, true);
    }
    const DrawRecord* label = FindText(log, "Start");
    const bool back = label != nullptr && label->y == VScrh / 2 + 200 - 800;
    if (in_game && InGame == 0 && !back) plat::InjectKey(kEnter, true);
    if (returned != 0 && InGame != 0) {
      ADD_FAILURE() << "a second game started in frame " << frame;
      throw test::ProcessEnded{-1};
    }
    // The front-end frame in which the game returned: its mode list stands 800 above its place.
    if (in_game && InGame == 0 && back) {
      in_game = false;
      returned = frame;
      EXPECT_EQ(SlideIn, 0);
      EXPECT_EQ(EscapeLock, 1);
      EXPECT_EQ(StartLock, 0);  // the poll after the game found every start input up
      EXPECT_EQ(InGame, 0);
      EXPECT_EQ(fscroll, 0);
      EXPECT_EQ(HoldMe, 0);
      EXPECT_EQ(FrontTab, TabAbout);
      EXPECT_EQ(Highscores.size(), records + 1);
      Key(kEscape, true);  // held from the return on: quits nothing until released
    }
    if (returned != 0 && frame == returned + 1) { EXPECT_EQ(SlideIn, 1); }
    if (returned != 0 && frame == returned + 3) {
      EXPECT_EQ(QuitFront, 0);
      Key(kEscape, false);
    }
    if (returned != 0 && frame == returned + 5) Key(kEscape, true);
    if (frame > 5000) throw test::ProcessEnded{-1};  // a game that never ends
  });
  plat::SetSleepHook(nullptr);
  EXPECT_EQ(started, 42);
  EXPECT_EQ(start_sounds, std::vector<float>{1.5f});
  ASSERT_NE(returned, 0);
  EXPECT_EQ(QuitFront, 1);
  // Released at the end of one frame, then held again: that frame is the last.
  EXPECT_EQ(last, returned + 5);
}

}  // namespace
}  // namespace cv
