// Whole games through the real play loop, frame by frame: steering, pick-ups, walls, the end
// sequence and its banner, the level change, a quit from the pause screen, the name prompt and
// the record the game leaves in the local list. Each test lays a small board of its own over
// the generated one at the end of the first frame.
#include <gtest/gtest.h>

#include <functional>

#include "controls/controls.h"
#include "engine/frame_service.h"
#include "engine/startup.h"
#include "engine/way_out.h"
#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "scores/time_stamps.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;
using test::Harness;

constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kX = 88;
constexpr int kEnter = 13, kEscape = 27, kSpace = 32, kF4 = 115, kLeftAlt = 164;
constexpr long kMaxFrames = 3000;

void SetCell(int x, int y, int code) { Grid[static_cast<size_t>(CellIndex(x, y))] = code; }
int CellOf(int x, int y) { return Grid[static_cast<size_t>(CellIndex(x, y))]; }

// An open board: fences on the ring, nothing inside, the head stopped at (x, y).
void OpenBoard(int x, int y) {
  Grid.fill(0);
  for (int i = 0; i < 56; ++i) {
    SetCell(i, 0, CellFence), SetCell(i, 55, CellFence);
    SetCell(0, i, CellFence), SetCell(55, i, CellFence);
  }
  px = x, py = y, pd = 0;
}

class PlayGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartUp();
    plat::FlushKeys();
    Highscores.clear();
    MyName = "Kes";
  }
  void TearDown() override {
    plat::SetSleepHook(nullptr);
    plat::FlushKeys();
  }

  // Runs one game; script(frame) runs at the end of every game frame (numbered from 1) and sets
  // the input of the next. Quit() in a script leaves through the pause screen.
  void Play(std::function<void(long)> script) {
    long frame = 0, pause_frame = 0;
    quit_ = false;
    plat::SetSleepHook([](int) {
      // Whatever ended the pause screen or the name prompt is let go while they wait.
      plat::InjectKey(kEscape, false);
      plat::InjectKey(kEnter, false);
      plat::InjectKey(kSpace, false);
    });
    harness_.OnFrame([&](long) {
      if (InGame == 0) {  // the name prompt
        ++prompt_frames_;
        if (at_prompt_) {
          at_prompt_(prompt_frames_);
        } else {
          plat::InjectKey(kEnter, true);
        }
        return;
      }
      if (InGame == 2) {  // the pause screen: down to "Quit", then choose it
        ++pause_frame;
        plat::InjectKey(kDown, pause_frame == 2);
        if (pause_frame == 4) plat::InjectKey(kSpace, true);
        return;
      }
      ++frame;
      log_ = plat::FrameDrawLog();
      if (quit_) return;
      if (frame >= kMaxFrames) {
        ADD_FAILURE() << "the game did not end";
        Quit();
        return;
      }
      script(frame);
    });
    InGame = 1;
    GameStart = plat::Millisecs();
    stamp_before_ = Timestamp("");
    PlayGame();
    stamp_after_ = Timestamp("");
    harness_.OnFrame(nullptr);
    frames_ = frame;
  }
  void Quit() {
    quit_ = true;
    for (int k : {kLeft, kUp, kRight, kDown, kX}) plat::InjectKey(k, false);
    plat::InjectKey(kEscape, true);
  }
  std::string TextAt(int x, int y) const {
    for (const auto& r : test::TextsIn(log_))
      if (std::abs(r.x + r.w / 2 - x) <= 1 && std::abs(r.y + r.h / 2 - y) <= 1) return r.text;
    return "";
  }
  bool Drew(const std::string& text) const { return test::FindText(log_, text) != nullptr; }
  void ExpectRecord(int64_t score_recorded) {
    ASSERT_EQ(Highscores.size(), 1u);
    const ScoreRef& r = Highscores.front();
    EXPECT_EQ(r, High);
    EXPECT_EQ(r->Score, score_recorded);
    EXPECT_EQ(r->Name, "Kes");
    EXPECT_GE(r->Timestamp, stamp_before_);
    EXPECT_LE(r->Timestamp, stamp_after_);
    EXPECT_EQ(r->Badges, 0);
    EXPECT_EQ(r->Level, 0);
    EXPECT_EQ(r->GameMode, 0);
    EXPECT_EQ(r->Quit, 0);
    for (size_t i = 1; i <= 30; ++i) EXPECT_EQ(r->Best[i], 0);
    EXPECT_EQ(InGame, 0);
    EXPECT_GT(prompt_frames_, 0);
  }

  Harness harness_;
  GameFolder folder_;
  std::vector<plat::DrawRecord> log_;
  // Stands in for Enter at each frame of the name prompt, when set.
  std::function<void(long)> at_prompt_;
  bool quit_ = false;
  long frames_ = 0;
  long prompt_frames_ = 0;
  int64_t stamp_before_ = 0, stamp_after_ = 0;
};

TEST_F(PlayGameTest, ARunCollectsAroundTheHeadPaysForWallsAndEndsInGameOverAtTheFence) {
  std::string hud_score, hud_target;
  int trail_behind = -1;
  Play([&](long frame) {
    if (frame == 1) {
      OpenBoard(10, 10);
      for (int x = 12; x <= 17; ++x) SetCell(x, 10, CellItem);  // straight ahead
      SetCell(19, 9, CellItem);                                    // diagonal, above
      SetCell(19, 11, CellItem);                                   // diagonal, below
      SetCell(30, 12, CellItem);                                   // two rows off: missed
      SetCell(22, 10, CellWall);                                   // run straight into it
      plat::InjectKey(kRight, true);
    }
    if (px == 40 && trail_behind < 0) {
      trail_behind = CellOf(39, 10);
      hud_score = TextAt(1280 - (640 - 448) / 2, 480 + 25);
      hud_target = TextAt((640 - 448) / 2, 480 - 100);
    }
  });
  EXPECT_EQ(FinR, "Game Over");
  EXPECT_TRUE(Drew("Game Over"));
  EXPECT_EQ(px, 55);  // the run ended on the right border
  EXPECT_EQ(trail_behind, CellFence);
  EXPECT_EQ(CellOf(30, 12), CellItem);
  EXPECT_EQ(hud_score, "00000030");  // 8 items of 10, one wall of -50
  EXPECT_EQ(hud_target, "12");
  ExpectRecord(30);
}

TEST_F(PlayGameTest, MeetingTheTargetScoresBonusesAndTheNextLevelFollowsAfter79Frames) {
  std::string bonus_shown, target_shown;
  long end_frame = 0, level_frame = 0;
  int level_two_speed = 0, level_two_target = 0;
  Play([&](long frame) {
    if (frame == 1) {
      OpenBoard(10, 10);
      target = 2;
      for (int x : {12, 14, 16}) SetCell(x, 10, CellItem);
      plat::InjectKey(kRight, true);
    }
    if (px == 30 && bonus_shown.empty()) {
      bonus_shown = TextAt((640 - 448) / 2, 480 + 150);
      target_shown = TextAt((640 - 448) / 2, 480 - 100);
    }
    if (end_frame == 0 && Drew("Target Reached")) end_frame = frame;
    if (Level == 2 && level_frame == 0) {
      level_frame = frame;
      level_two_speed = gspd;
      level_two_target = target;
      EXPECT_EQ(score, 10 + 25 + 25);
      EXPECT_EQ(pd, 0);
      OpenBoard(50, 20);  // and the head runs on into the right border: game over
    }
  });
  EXPECT_EQ(bonus_shown, "02");
  EXPECT_EQ(target_shown, "00");
  ASSERT_GT(end_frame, 0);
  EXPECT_EQ(level_frame - end_frame, 78);  // the run's last frame is the sequence's first
  EXPECT_EQ(level_two_speed, 7);
  EXPECT_EQ(level_two_target, 20);
  EXPECT_EQ(Level, 2);
  EXPECT_EQ(FinR, "Game Over");
  ExpectRecord(60);
}

TEST_F(PlayGameTest, SteeringPriorityWallsRefuseTurnsAndButtonTwoBuildsLevels) {
  struct Case {
    std::vector<int> keys;
    int wall_dx, wall_dy;  // a wall block next to the head, 0 0 for none
    int want;
  };
  const std::vector<Case> cases = {
      {{kUp, kDown}, 0, 0, 2},     {{kLeft, kRight}, 0, 0, 1}, {{kUp, kRight}, 0, 0, 1},
      {{kUp, kLeft}, 0, 0, 3},     {{kUp}, 0, -1, 0},          {{kRight, kDown}, 0, 1, 1},
      {{kLeft, kRight}, 1, 0, 3},  {{kDown}, 0, 0, 2},
  };
  size_t next = 0;
  std::vector<int> got;
  int score_before = -1, level_before = 0, new_levels = 0, last_px = -1, last_py = -1;
  Play([&](long frame) {
    if (frame > 1 && next > 0 && got.size() < next) got.push_back(pd);
    for (int k : {kLeft, kUp, kRight, kDown}) plat::InjectKey(k, false);
    if (next < cases.size()) {
      const Case& c = cases[next++];
      OpenBoard(20, 20);
      if (c.wall_dx || c.wall_dy) SetCell(20 + c.wall_dx, 20 + c.wall_dy, CellWall);
      for (int k : c.keys) plat::InjectKey(k, true);
      return;
    }
    if (got.size() == cases.size() && score_before < 0) {
      score = 70;
      score_before = 70;
      level_before = Level;
      plat::InjectKey(kX, true);
      return;
    }
    if (score_before >= 0 && new_levels < 3) {
      // Every frame with the button held is a new level: a fresh start cell, stopped.
      if (px != last_px || py != last_py) ++new_levels;
      last_px = px, last_py = py;
      EXPECT_EQ(pd, 0);
      EXPECT_EQ(target, 20);
      EXPECT_EQ(score, 70);
      EXPECT_EQ(Level, level_before);
      if (new_levels == 3) Quit();
    }
  });
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].want) << "case " << i;
  EXPECT_EQ(new_levels, 3);
  EXPECT_EQ(FinR, "QUIT!?");
  ExpectRecord(70);
}

TEST_F(PlayGameTest, AQuitFromThePauseScreenEndsAtOnceAndANewGameStartsAfresh) {
  Play([&](long frame) {
    if (frame == 1) {
      OpenBoard(10, 30);
      SetCell(11, 31, CellItem);
      plat::InjectKey(kRight, true);
    }
    if (frame == 20) Quit();
  });
  EXPECT_EQ(FinR, "QUIT!?");
  EXPECT_FALSE(Drew("Game Over"));
  EXPECT_EQ(frames_, 21);  // Escape, pressed after frame 20, opens the pause in frame 21
  ExpectRecord(10);

  // The next game starts from nothing: score 0, level 1, a full target and nothing collected.
  Highscores.clear();
  Play([&](long frame) {
    if (frame == 1) {
      EXPECT_EQ(Level, 1);
      EXPECT_EQ(target, 20);
      EXPECT_EQ(TextAt((640 - 448) / 2, 480 + 150), "00");
      EXPECT_EQ(TextAt(1280 - (640 - 448) / 2, 480 + 25), "00000000");
      Quit();
    }
  });
  ExpectRecord(0);
}

TEST_F(PlayGameTest, ScoreNeverGoesBelowZeroAndTheHeadOnTheTopRowReadsNothingOffTheBoard) {
  int lowest = 1;
  Play([&](long frame) {
    if (frame == 1) {
      OpenBoard(20, 6);
      SetCell(20, 3, CellWall);  // straight into a wall at score 0, then the top border
      plat::InjectKey(kUp, true);
    }
    lowest = std::min(lowest, score);
  });
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(FinR, "Game Over");
  EXPECT_EQ(py, 0);
  for (int i = 5600; i < 10000; ++i) ASSERT_EQ(Grid[static_cast<size_t>(i)], 0);
  ExpectRecord(0);
}

// Every way out of the program, during play and at the name prompt: a game that has ended is in
// the score file under the name typed so far, whatever ended the program; a game still in play is
// there only when nobody is left to go on with it (a stop signal, the display's loss), with the
// score so far, as the pause screen's Quit leaves it. A close or Alt+F4 during play leaves none.
TEST_F(PlayGameTest, EveryWayOutRecordsAnEndedGameAndAStopOrTheDisplaysLossOneInPlay) {
  enum class Way { kClose, kAltF4, kStopSignal, kDisplayLost };
  const struct {
    const char* what;
    bool at_prompt;
    Way way;
    bool recorded;
  } cases[] = {
      {"a close during play", false, Way::kClose, false},
      {"Alt+F4 during play", false, Way::kAltF4, false},
      {"a stop signal during play", false, Way::kStopSignal, true},
      {"the display's loss during play", false, Way::kDisplayLost, true},
      {"a close at the name prompt", true, Way::kClose, true},
      {"Alt+F4 at the name prompt", true, Way::kAltF4, true},
      {"a stop signal at the name prompt", true, Way::kStopSignal, true},
      {"the display's loss at the name prompt", true, Way::kDisplayLost, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(kScoreFileName);
    StartUp();
    plat::FlushKeys();
    Highscores.clear();
    MyName = "Kes";
    const auto leave = [&] {
      switch (c.way) {
        case Way::kClose: plat::InjectCloseRequest(); break;
        case Way::kAltF4:
          plat::InjectKey(kLeftAlt, true);
          plat::InjectKey(kF4, true);
          break;
        case Way::kStopSignal: AskToQuit(WayOut::kStopSignal); break;  // as the signal's flag asks
        case Way::kDisplayLost: plat::SetDisplayLostForTesting(true); break;
      }
    };
    // The closing screen after a close waits for a new press: a second close request.
    const auto closing = [&] {
      return c.way == Way::kClose && test::FindText(plat::FrameDrawLog(), "Thanks for Playing") != nullptr;
    };
    // The name is typed a letter a frame, and the program ended with half of it typed.
    at_prompt_ = [&](long prompt_frame) {
      if (closing()) return plat::InjectCloseRequest();
      if (prompt_frame <= 2) plat::InjectChar("Wr"[prompt_frame - 1]);
      if (prompt_frame == 3) leave();
    };
    bool ended = false;
    try {
      Play([&](long frame) {
        if (frame == 1) {
          OpenBoard(10, 30);
          SetCell(11, 31, CellItem);
          plat::InjectKey(kRight, true);
        }
        if (closing()) return plat::InjectCloseRequest();
        if (frame == 20) c.at_prompt ? Quit() : leave();
      });
    } catch (const test::ProcessEnded& end) {
      ended = true;
      EXPECT_EQ(end.code, 0);
    }
    EXPECT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(prompt_frames_ >= 3, c.at_prompt);
    plat::SetDisplayLostForTesting(false);
    plat::FlushKeys();
    harness_.OnFrame(nullptr);
    prompt_frames_ = 0;

    // What the next run finds.
    ResetScoreState();
    ForgetScoreFileSeen();
    LoadScores();
    ASSERT_EQ(Highscores.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(Highscores.front()->Name, c.at_prompt ? "KesWr" : "Kes");
      EXPECT_EQ(Highscores.front()->Score, 10);
      EXPECT_EQ(Highscores.front()->Quit, 0);
    }
  }
}

}  // namespace
}  // namespace cv
