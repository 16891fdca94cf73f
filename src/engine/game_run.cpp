// One game's run: its score and best values, its place in the way out, and its record.
#include "engine/game_run.h"

#include <cstdint>
#include <memory>

#include "controls/controls.h"
#include "engine/frame_service.h"
#include "engine/way_out.h"
#include "frontend/front_end_state.h"
#include "platform/clock.h"
#include "scores/badges.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "scores/time_stamps.h"

namespace cv {

int score = 0;
std::array<int, 31> MyBest{};

namespace {

// Run by Finish, or by the way out when the game is cut short. High and the list share one record,
// so a change through either shows in both.
void RecordGame() {
  auto record = std::make_shared<Scores>();
  record->Score = static_cast<int64_t>(score);
  record->Timestamp = Timestamp("");
  record->Badges = Mybadges;
  record->Name = MyName;
  for (size_t i = 1; i <= 30; ++i) record->Best[i] = MyBest[i];
  record->Level = GameLevel;
  record->GameMode = GameMode;
  record->GameFlags = GameFlags;
  record->Quit = 0;
  High = record;
  Highscores.push_back(record);
  SortScores(Highscores);
}

}  // namespace

GameRun::GameRun() {
  SetGameLeft(GameLeft::kInPlay, RecordGame);
  score = 0;
  Mybadges = 0;
  MyBest.fill(0);
}

GameRun::~GameRun() { SetGameLeft(GameLeft::kNone); }

void GameRun::Finish() {
  SetGameLeft(GameLeft::kEnded, RecordGame);
  plat::Delay(500);
  // With InGame still 1, Escape in the prompt's frames would open the pause screen from fps.
  InGame = 0;
  GetPlayerName();
  // The way out lets go of the game before it is recorded here, so one game cannot leave two
  // records.
  SetGameLeft(GameLeft::kNone);
  RecordGame();
}

}  // namespace cv
