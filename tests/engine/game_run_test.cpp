// The record a game's run leaves: everything a game sets goes into it, the table selectors and the
// per-game values included, though Kestrow Up itself leaves them at 0.
#include "engine/game_run.h"

#include <gtest/gtest.h>

#include "engine/way_out.h"
#include "frontend/front_end_state.h"
#include "scores/badges.h"
#include "scores/score_file.h"
#include "scores/score_record.h"

namespace cv {
namespace {

TEST(GameRunTest, TheRecordKeepsWhatTheGameSet) {
  Highscores.clear();
  High.reset();
  {
    GameRun run;
    score = 4321;
    Mybadges = 6;
    MyName = "Ayse";
    GameMode = 2;
    GameLevel = 7;
    GameFlags = 9;
    for (int i = 1; i <= 30; ++i) MyBest[static_cast<size_t>(i)] = 100 + i;
    // A stop signal in play records the game as Finish would, without the name prompt.
    RecordGameLeft(WayOut::kStopSignal);
  }
  GameMode = GameLevel = GameFlags = 0;
  ASSERT_NE(High, nullptr);
  ASSERT_EQ(Highscores.size(), 1u);
  EXPECT_EQ(Highscores.front(), High);
  EXPECT_EQ(High->Score, 4321);
  EXPECT_EQ(High->Badges, 6);
  EXPECT_EQ(High->Name, "Ayse");
  EXPECT_EQ(High->GameMode, 2);
  EXPECT_EQ(High->Level, 7);
  EXPECT_EQ(High->GameFlags, 9);
  EXPECT_EQ(High->Quit, 0);
  EXPECT_EQ(High->Best[0], 0);
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(High->Best[static_cast<size_t>(i)], 100 + i) << "Best " << i;
  Highscores.clear();
  High.reset();
  MyName.clear();
}

}  // namespace
}  // namespace cv
