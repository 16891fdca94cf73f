// One game's run as the engine keeps it: its score and best values, and the record a finished game
// leaves in the local score list. A game's play (GameModule::play) holds a GameRun for as long as
// it plays, so that every way out of the program (engine/way_out.h) knows what to keep.
#pragma once

#include <array>

namespace cv {

// The score of the game being played (or last played). Gimme (engine/comments.h) adds to it; the
// game sets it as it likes; the record takes it as it is at the end.
extern int score;
// The per-game values 1 to 30 of the current run (slot 0 unused), kept in the record's Best.
extern std::array<int, 31> MyBest;

class GameRun {
 public:
  // A game starts: score, the badge set Mybadges and MyBest go to 0, and from now on a way out
  // that leaves nobody to go on (a stop signal, the display's loss) records the game with its
  // score so far.
  GameRun();
  // A game that ends without Finish (a test's unwinding) leaves nothing for the way out.
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // After the game's last frame, also when fps returned FpsQuit: waits 500 ms, sets InGame to 0,
  // runs the name prompt (a way out there records the game under the name typed so far), then
  // adds the record (score, the time, Mybadges, MyName, MyBest, and the score table's selectors
  // GameLevel, GameMode and GameFlags of frontend/front_end_state.h, which the hiscore tab matches
  // to show a table) to Highscores, newest first, and keeps it in High. Nothing is written to disk
  // here; the record reaches the score file when the program closes.
  void Finish();
};

}  // namespace cv
